# SPDX-License-Identifier: MIT
# Sourced by the command-line tests, after check.sh. A target of the other
# byte order cannot load the host's compiled locales under emulation, so
# locale_for_target COMMAND... sets locale_env to the environment that gives
# it a C.UTF-8 of its own order, made once in $work: LOCPATH=DIR, or nothing
# when the host's locales serve.
locale_env=()
locale_for_target() {
    local ours theirs order=--little-endian
    locale_env=()
    [ $# -gt 1 ] || return 0
    ours=$(od -An -tu1 -j5 -N1 "$BASH" | tr -d ' ')
    theirs=$(od -An -tu1 -j5 -N1 "${!#}" | tr -d ' ')
    [ "$ours" != "$theirs" ] || return 0
    [ "$theirs" = 2 ] && order=--big-endian
    if [ ! -d "$work/locales/C.UTF-8" ]; then
        mkdir -p "$work/locales"
        localedef "$order" -c -i C -f UTF-8 "$work/locales/C.UTF-8" >"$work/localedef.log" 2>&1 ||
            fail "could not make C.UTF-8 for the target: $(cat "$work/localedef.log")"
    fi
    locale_env=("LOCPATH=$work/locales")
}
