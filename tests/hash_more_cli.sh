#!/usr/bin/env bash
# Runs one group of hash-more cases.
# Usage: hash_more_cli.sh GROUP COMMAND...  (COMMAND runs hash-more, under an
# emulator when the build is for another processor)
set -u
group=$1
shift
tool=("$@")

. "$(dirname "$0")/check.sh"

# run ARGS...: runs the tool with stdin from $work/in, capturing out, err, status.
run() {
    "${tool[@]}" "$@" <"$work/in" >"$work/out" 2>"$work/err"
    status=$?
}

# expect STATUS OUTPUT ARGS...: the tool exits STATUS printing exactly OUTPUT.
expect() {
    local want_status=$1 want_out=$2
    shift 2
    run "$@"
    local got
    got=$(cat "$work/out")
    [ "$status" = "$want_status" ] || fail "hash-more $*: exit $status, expected $want_status"
    [ "$got" = "$want_out" ] || fail "hash-more $*: printed '$got', expected '$want_out'"
    if [ "$want_status" = 0 ] && [ -s "$work/err" ]; then
        fail "hash-more $*: wrote to stderr: $(cat "$work/err")"
    fi
}

# expect_usage_error ARGS...: exit 2, nothing on stdout, a message on stderr.
expect_usage_error() {
    expect 2 "" "$@"
    [ -s "$work/err" ] || fail "hash-more $*: no message on stderr"
}

: >"$work/in"
cd "$work" || exit 1

case $group in
stdin)
    printf abc >in
    expect 0 "00006783  -"
    expect 0 "00006783  -" -
    printf defgh >in
    expect 0 "089abaa8  -" -s 0x6783 -
    printf 'a\0b' >in
    expect 0 "00006162  -"
    : >in
    expect 0 "00000000  -"
    ;;
files)
    printf abc >abc
    printf 'abcdefgh' >abcdefgh
    : >empty
    expect 0 "$(printf '00006783  abc\n089abaa8  abcdefgh\n00000000  empty')" abc abcdefgh empty
    # A name that looks like an option, after --.
    printf ab >-s
    expect 0 "00000672  -s" -- -s
    # A file of several read pieces hashes like its head chained into its tail.
    head -c 200000 /dev/urandom >big
    head -c 65543 big >big.head
    tail -c +65544 big >big.tail
    run big.head
    [ "$status" = 0 ] || fail "hash-more big.head: exit $status"
    run -s "0x$(cut -c1-8 out)" big.tail
    [ "$status" = 0 ] || fail "hash-more big.tail: exit $status"
    expect 0 "$(cut -c1-8 out)  big" big
    ;;
start)
    expect 0 '089abaa8  "defgh"' -s 26499 --string defgh
    expect 0 '089abaa8  "defgh"' --start=0x6783 --string defgh
    expect 0 '089abaa8  "defgh"' --start 0X6783 --string defgh
    expect 0 '089abaa8  "defgh"' -s0x6783 --string defgh
    expect 0 '089abaa8  "defgh"' --string defgh -s 0x00006783
    expect 0 '00006783  "abc"' -s 0xF0000000 --string abc
    expect 0 '00000051  "a"' -s 4294967295 --string a
    expect 0 '00000051  "a"' -s 0xffffffff --string a
    expect 0 '00000000  "'$'\x10''"' -s 0x0FFFFFFF --string $'\x10'
    # Leading zeros are decimal, not octal.
    expect 0 '00001072  "ab"' -s 010 --string ab
    # An empty input gives back all 32 bits of the start value.
    expect 0 'f0000000  ""' -s 0xF0000000 --string ''
    for bad in '' - -1 +1 ' 1' '1 ' 0x 0x-1 12a abc 1.5 4294967296 0x100000000 99999999999999999999; do
        expect_usage_error -s "$bad" --string abc
        expect_usage_error "--start=$bad" --string abc
    done
    expect_usage_error --string abc -s
    ;;
strings)
    expect 0 "$(printf '%s\n' '00006783  "abc"' '00000672  "ab"')" --string abc --string=ab
    expect 0 '00000000  ""' --string ''
    expect 0 '000000ff  "'$'\xff''"' --string $'\xff'
    printf abcdefgh >file
    expect 0 "$(printf '%s\n' '00006783  "abc"' '089abaa8  file' '00000672  "ab"')" \
        --string abc file --string ab
    expect_usage_error --string
    ;;
options)
    for bad in --bogus -x --strin --help=1 -S; do
        expect_usage_error "$bad" --string abc
        grep -qF -- "$bad" err || fail "hash-more $bad: stderr does not name the option"
    done
    run --help
    [ "$status" = 0 ] && grep -q '^Usage: hash-more' out || fail "--help: exit $status, no usage on stdout"
    run --version
    [ "$status" = 0 ] && grep -qE '^hash-more .*[0-9]+\.[0-9]+\.[0-9]+$' out ||
        fail "--version: exit $status, printed '$(cat out)'"
    ;;
unreadable)
    printf abc >abc
    mkdir dir
    expect 1 "$(printf '%s\n' '00006783  abc' '00000672  "ab"')" missing abc dir --string ab
    grep -q 'missing: No such file or directory' err || fail "no message naming 'missing': $(cat err)"
    grep -q 'dir: Is a directory' err || fail "no message naming 'dir': $(cat err)"
    printf x >locked
    chmod 000 locked
    if [ -r locked ]; then
        echo "running as a user who reads any file: the permission case is not tried"
    else
        expect 1 "00006783  abc" locked abc
        grep -q 'locked: Permission denied' err || fail "no message naming 'locked': $(cat err)"
    fi
    ;;
write-error)
    for args in "--string abc" "--help" "--version"; do
        # shellcheck disable=SC2086
        "${tool[@]}" $args >/dev/full 2>err
        status=$?
        [ "$status" != 0 ] || fail "hash-more $args >/dev/full: exit 0"
        [ -s err ] || fail "hash-more $args >/dev/full: no message"
    done
    ;;
*)
    fail "unknown group $group"
    ;;
esac

[ "$failures" = 0 ]
