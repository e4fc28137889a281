# SPDX-License-Identifier: MIT
# Sourced by the scripts that need Debian packages. install_missing NEED...
# takes each NEED as "package test-command", and installs with apt-get the
# packages whose command fails; as another user than root it names them and
# exits.
install_missing() {
    local need package check missing=()
    for need in "$@"; do
        read -r package check <<<"$need"
        eval "$check" >/dev/null 2>&1 || missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    if [ "$(id -u)" != 0 ]; then
        echo "missing packages: ${missing[*]}; install them as root (apt-get install ${missing[*]}) and run again" >&2
        exit 1
    fi
    echo "installing: ${missing[*]}"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null ||
        { echo "could not install ${missing[*]}" >&2; exit 1; }
}
