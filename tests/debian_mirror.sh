# SPDX-License-Identifier: MIT
# Sourced: sets mirror to the Debian archive this machine's apt already uses
# (its first deb source that is not the security archive), or to
# CUR_HASH_DEBIAN_MIRROR when that is set, so that no host is written here.
# mirror is empty when neither names one.
mirror=${CUR_HASH_DEBIAN_MIRROR:-}
if [ -z "$mirror" ]; then
    mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
        sed -n -e 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' \
               -e 's/^deb[[:space:]]\{1,\}\(\[[^]]*\][[:space:]]\{1,\}\)\{0,1\}\([^[:space:]]*\).*/\2/p' |
        grep -v -- '-security' | head -n 1)
fi
