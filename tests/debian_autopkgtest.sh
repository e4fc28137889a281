#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the packages' autopkgtests (debian/tests/control) on this machine,
# with autopkgtest's null runner: the packages in OUTDIR are installed for
# the tests and purged after, with anything else the run installed for the
# tests' dependencies, so that the machine is left as it was. Skips
# (77) where it cannot do that: when not root, or when one of the packages
# is installed already, which the run would replace.
# Usage: debian_autopkgtest.sh OUTDIR
set -u
source_dir=$(cd "$(dirname "$0")/.." && pwd)
. "$source_dir/tests/check.sh"
debs=$1
names=(libcur-hash1 libcur-hash-dev hash-more libcur-hash1-dbgsym hash-more-dbgsym)

# installed PACKAGE...: those of PACKAGE... that dpkg has on this machine
# in any state but purged, one a line, with their architecture.
installed() {
    [ $# -gt 0 ] || return 0
    dpkg-query -W -f '${db:Status-Abbrev} ${binary:Package}\n' "$@" 2>/dev/null |
        awk '$1 !~ /^[up]n/ { print $2 }'
}

# The commands that each test runs come from packages in its Depends: a
# machine that has them anyway (this one) would not notice one left out.
# Each row: a test, then the commands it runs beside the compilers, which
# build-essential brings.
while read -r test commands; do
    depends=$(awk -v test="$test" '
        /^Tests:/ { n = split($0, t, /[ ,]+/); mine = 0; for (i = 2; i <= n; i++) if (t[i] == test) mine = 1 }
        mine && /^Depends:/ { sub(/^Depends: */, ""); gsub(/ *, */, "\n"); print }' "$source_dir/debian/tests/control")
    for command in $commands; do
        path=$(command -v "$command") || { fail "$test runs $command, which is not installed here"; continue; }
        package=$(dpkg -S "$path" 2>/dev/null | sed -n '1s/[:,].*//p')
        grep -qx "$package" <<<"$depends" ||
            fail "$test runs $command, from $package, which its Depends ($(paste -sd' ' <<<"$depends")) do not name"
    done
done <<'END'
build-c pkg-config cmake dpkg-architecture
build-cxx pkg-config cmake dpkg-architecture
END
[ "$failures" = 0 ] && echo "the autopkgtests' Depends name the packages of the commands they run" || exit 1

[ "$(id -u)" = 0 ] || { echo "skipped: installing the packages for autopkgtest needs root"; exit 77; }
before=$(installed "${names[@]}")
[ -z "$before" ] || { echo "skipped: already installed here, and the run would replace them:" $before; exit 77; }
command -v autopkgtest >/dev/null || { fail "autopkgtest is not installed"; exit 1; }
dsc=$(ls "$debs"/*.dsc) && debs_made=$(ls "$debs"/*.deb) || { fail "no packages in $debs"; exit 1; }

dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' | awk '$1 !~ /^[up]n/ { print $2 }' >"$work/packages-before"

# Another apt or dpkg at work on the machine is waited for, not failed on.
printf 'DPkg::Lock::Timeout "600";\n' >"$work/apt.conf"
export APT_CONFIG=$work/apt.conf
# shellcheck disable=SC2086
autopkgtest --output-dir "$work/out" "$dsc" $debs_made -- null >"$work/log" 2>&1
status=$?
# What apt set up in this run beside them, was not installed before and
# still is, to be purged with them.
others=$(sed -nE 's/^Setting up ([^ :]+)(:[a-z0-9]+)? \(.*/\1/p' "$work/log" | sort -u |
    grep -vxF -f <(printf '%s\n' "${names[@]}") | grep -vxF -f "$work/packages-before")
# shellcheck disable=SC2086
purge=$(installed "${names[@]}" $others)
# shellcheck disable=SC2086
[ -z "$purge" ] || DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq $purge >"$work/purge.log" 2>&1 ||
    { cat "$work/purge.log"; fail "could not purge $purge"; }
left=$(installed "${names[@]}")
[ -z "$left" ] || fail "still installed after the run:" $left
echo "purged after the run:" $purge

if [ -f "$work/out/summary" ]; then
    cat "$work/out/summary"
else
    cat "$work/log"
    fail "autopkgtest wrote no summary"
fi
[ "$status" = 0 ] || { tail -n 60 "$work/log"; fail "autopkgtest exited $status"; }
# Each test in debian/tests/control ran and passed, and counts: none is
# superficial.
for test in $(sed -n 's/^Tests: //p' "$source_dir/debian/tests/control"); do
    grep -qE "^$test +PASS$" "$work/out/summary" 2>/dev/null || fail "$test did not pass, or passed superficially"
done
[ "$failures" = 0 ]
