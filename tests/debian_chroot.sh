#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the binary packages from the source package in DEBS (as
# scripts/package.sh, with or without --source, left it) in a clean chroot
# of this machine's Debian release, as a build daemon would: mmdebstrap's
# buildd variant (the essential packages and build-essential), then the
# Build-Depends that the .dsc names, from the same Debian sources that apt
# uses here (those of /etc/apt that name the release, with apt's Acquire
# settings), then dpkg-buildpackage with the suite at build time. The build passes, the
# suite with it, and makes the five packages, which proves Build-Depends
# complete. Leaves the build's output and packages in OUTDIR. Skips (77)
# when not root, or when the mirror cannot be reached.
# Usage: debian_chroot.sh DEBS OUTDIR
set -u
source_dir=$(cd "$(dirname "$0")/.." && pwd)
. "$source_dir/tests/check.sh"
debs=$1 out=$2

[ "$(id -u)" = 0 ] || { echo "skipped: mmdebstrap makes the chroot as root"; exit 77; }
command -v mmdebstrap >/dev/null || { fail "mmdebstrap is not installed"; exit 1; }
dsc=$(ls "$debs"/*.dsc) || { fail "no source package in $debs"; exit 1; }
mapfile -t files < <(dcmd "$dsc")
[ ${#files[@]} -ge 2 ] || { fail "dcmd names no files in $dsc"; exit 1; }
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$suite" ] || { echo "skipped: /etc/os-release names no Debian release"; exit 77; }

# The sources of this release that apt has here: deb822 files whole, and
# the lines of one-line files.
mirrors=()
mkdir -p "$work/sources"
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    case $file in
    *.sources)
        grep -qE "^Suites:(.*[[:space:]])?$suite(-[a-z]+)?([[:space:]]|$)" "$file" &&
            ! grep -qiE '^Enabled:[[:space:]]*no' "$file" && mirrors+=("$file")
        ;;
    *)
        grep -E "^deb([[:space:]]+\[[^]]*\])?[[:space:]]+[^[:space:]]+[[:space:]]+$suite(-[a-z]+)?[[:space:]]" "$file" \
            >"$work/sources/$(basename "$file")" && mirrors+=("$work/sources/$(basename "$file")")
        ;;
    esac
done
[ ${#mirrors[@]} -gt 0 ] || { echo "skipped: no source of $suite in /etc/apt"; exit 77; }
: >"$work/apt.conf"
for option in Acquire::Check-Valid-Until Acquire::http::Proxy Acquire::https::Proxy Acquire::Retries; do
    apt-config dump "$option" >>"$work/apt.conf"
done
aptopt=()
[ ! -s "$work/apt.conf" ] || aptopt=(--aptopt="$work/apt.conf")

rm -rf "$out"
mkdir -p "$out" && out=$(cd "$out" && pwd) || exit 1
jobs=${DEB_BUILD_OPTIONS:-parallel=4}
build="cd /build && dpkg-source -x $(basename "$dsc") source && cd source &&
    DEB_BUILD_OPTIONS='$jobs' dpkg-buildpackage -b -us -uc"
began=$SECONDS
# In a mount namespace of its own, the chroot's mounts go with mmdebstrap
# however it ends, killed or interrupted with the test command too; its
# scratch folder is in $work, which goes on exit.
TMPDIR=$work unshare --mount mmdebstrap --variant=buildd --mode=root "${aptopt[@]}" \
    --customize-hook='mkdir "$1/build"' \
    --customize-hook="copy-in ${files[*]} /build" \
    --customize-hook='chroot "$1" apt-get build-dep -y -q --no-install-recommends /build/'"$(basename "$dsc")" \
    --customize-hook='chroot "$1" sh -c "'"$build"' >/build/build.log 2>&1; echo \$? >/build/status"' \
    --customize-hook="sync-out /build $out" \
    "$suite" /dev/null "${mirrors[@]}" >"$work/mmdebstrap.log" 2>&1
status=$?
if [ "$status" != 0 ] && ! grep -q 'downloading packages' "$work/mmdebstrap.log"; then
    tail -n 20 "$work/mmdebstrap.log"
    echo "skipped: mmdebstrap could not reach the mirror of $suite"
    exit 77
fi
[ "$status" = 0 ] || { tail -n 40 "$work/mmdebstrap.log"; fail "mmdebstrap exited $status"; }
cp "$work/mmdebstrap.log" "$out/"
echo "the chroot of $suite, its Build-Depends and the build: $((SECONDS - began)) s"

[ "$(cat "$out/status" 2>/dev/null)" = 0 ] ||
    { tail -n 60 "$out/build.log" 2>/dev/null; fail "dpkg-buildpackage in the chroot failed"; }
ran=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$out/build.log")
echo "the suite in the chroot: ${ran:-did not run}"
[[ $ran =~ ^100%\ tests\ passed,\ 0\ tests\ failed\ out\ of\ [1-9] ]] || fail "the suite did not pass in the chroot"
for name in libcur-hash1 libcur-hash-dev hash-more libcur-hash1-dbgsym hash-more-dbgsym; do
    ls "$out/${name}_"*.deb >/dev/null 2>&1 || fail "the chroot build made no $name"
done
echo "the build's last lines:"
tail -n 12 "$out/build.log" | sed 's/^/  /'
[ "$failures" = 0 ]
