# SPDX-License-Identifier: MIT
# Sourced by the shell tests: a scratch directory removed on exit, and fail,
# which reports a failed check and counts it; a test ends with
# [ "$failures" = 0 ].
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }
