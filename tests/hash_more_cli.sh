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
    expect 0 '089abaa8 "defgh"' -s 26499 --string defgh
    expect 0 '089abaa8 "defgh"' --start=0x6783 --string defgh
    expect 0 '089abaa8 "defgh"' --start 0X6783 --string defgh
    expect 0 '089abaa8 "defgh"' -s0x6783 --string defgh
    expect 0 '089abaa8 "defgh"' --string defgh -s 0x00006783
    expect 0 '00006783 "abc"' -s 0xF0000000 --string abc
    expect 0 '00000051 "a"' -s 4294967295 --string a
    expect 0 '00000051 "a"' -s 0xffffffff --string a
    expect 0 '00000000 "'$'\x10''"' -s 0x0FFFFFFF --string $'\x10'
    # Leading zeros are decimal, not octal.
    expect 0 '00001072 "ab"' -s 010 --string ab
    # An empty input gives back all 32 bits of the start value.
    expect 0 'f0000000 ""' -s 0xF0000000 --string ''
    for bad in '' - -1 +1 ' 1' '1 ' 0x 0x-1 12a abc 1.5 4294967296 0x100000000 99999999999999999999; do
        expect_usage_error -s "$bad" --string abc
        expect_usage_error "--start=$bad" --string abc
    done
    expect_usage_error --string abc -s
    ;;
strings)
    expect 0 "$(printf '%s\n' '00006783 "abc"' '00000672 "ab"')" --string abc --string=ab
    expect 0 '00000000 ""' --string ''
    expect 0 '000000ff "'$'\xff''"' --string $'\xff'
    printf abcdefgh >file
    expect 0 "$(printf '%s\n' '00006783 "abc"' '089abaa8  file' '00000672 "ab"')" \
        --string abc file --string ab
    # A file whose name looks like a --string line's text is told apart by
    # the separator: two spaces for a file, one for a text.
    printf abc >'"abc"'
    expect 0 "$(printf '%s\n' '00006783  "abc"' '00006783 "abc"')" '"abc"' --string abc
    expect_usage_error --string
    ;;
options)
    # The parser's messages, word for word as the *sum tools give them.
    for bad in --bogus -x --help=1 -S --check=1; do
        expect_usage_error "$bad" --string abc
        want=$(LC_ALL=C sha256sum "$bad" 2>&1 </dev/null | head -n 1 | sed 's/^sha256sum:/hash-more:/')
        [ "$(head -n 1 err)" = "$want" ] || fail "hash-more $bad: said '$(head -n 1 err)', sha256sum '$want'"
        grep -qx "Try 'hash-more --help' for more information." err || fail "hash-more $bad: no hint of --help"
    done
    for only in --quiet --status --strict --warn --ignore-missing; do
        expect_usage_error "$only" --string abc
        grep -qx "hash-more: the $only option is meaningful only when verifying checksums" err ||
            fail "hash-more $only without --check: $(cat err)"
    done
    expect_usage_error --check --tag
    grep -q 'the --tag option is meaningless when verifying checksums' err || fail "--check --tag: $(cat err)"
    expect_usage_error --check -z
    grep -q 'the --zero option is not supported when verifying checksums' err || fail "--check -z: $(cat err)"
    expect_usage_error --check --string abc
    run --help
    [ "$status" = 0 ] && grep -q '^Usage: hash-more' out || fail "--help: exit $status, no usage on stdout"
    run --version
    [ "$status" = 0 ] && grep -qE '^hash-more .*[0-9]+\.[0-9]+\.[0-9]+$' out ||
        fail "--version: exit $status, printed '$(cat out)'"
    ;;
abbreviations)
    printf abcdefgh >file
    expect 0 '089abaa8 "defgh"' --star 0x6783 --strin defgh
    expect 0 'CUR_HASH "abc" = 00006783' --ta --strin=abc
    run --ze file
    [ "$(od -An -c out | tr -s ' \n' ' ')" = "$(printf '089abaa8  file\0' | od -An -c | tr -s ' \n' ' ')" ] ||
        fail "hash-more --ze file: printed $(od -An -c out)"
    for ambiguous in --st --str --s; do
        expect_usage_error "$ambiguous" abc
        grep -q "option '$ambiguous' is ambiguous" err || fail "hash-more $ambiguous: $(cat err)"
    done
    # Options may follow the operands, and -- ends them.
    expect 0 "$(printf '%s\n' '089abaa8  file' '00006783 "abc"')" file --string abc -s 0
    printf ab >-s
    expect 0 "00000672  -s" -- -s
    "${tool[@]}" file >list
    expect 0 "file: OK" list --che
    ;;
escapes)
    # Each name as sha256sum writes it, with its value, --tag and -z forms;
    # then --check reads back what hash-more wrote.
    names=($'new\nline' $'carriage\rreturn' 'back\slash' '"quoted"' "single'quote" '-dash' 'two  spaces'
           $'all\\of\nthem\r' 'trailing\')
    for name in "${names[@]}"; do
        printf abc >"$name"
        for mode in "" --tag -z; do
            # shellcheck disable=SC2086
            want=$(LC_ALL=C sha256sum $mode -- "$name" | sed 's/SHA256/CUR_HASH/; s/[0-9a-f]\{64\}/H/' |
                od -An -c | tr -s ' \n' ' ')
            # shellcheck disable=SC2086
            run $mode -- "$name"
            got=$(sed 's/[0-9a-f]\{8\}/H/' out | od -An -c | tr -s ' \n' ' ')
            [ "$status" = 0 ] && [ "$got" = "$want" ] ||
                fail "hash-more $mode '$name': printed [$got], sha256sum [$want]"
        done
    done
    "${tool[@]}" -- "${names[@]}" >list
    [ "$(wc -l <list)" = "${#names[@]}" ] || fail "a name split its line: $(cat -A list)"
    # The report shows names as sha256sum's does, but for one that begins
    # with a double quote, which is escaped so as not to pass for a text.
    want=$(LC_ALL=C sha256sum -- "${names[@]}" | LC_ALL=C sha256sum -c - | grep -v '^"quoted"' | od -An -c)
    run -c list
    [ "$status" = 0 ] && [ "$(grep -vxF '\\"quoted": OK' out | od -An -c)" = "$want" ] ||
        fail "--check of escaped names: [$(cat out)], as sha256sum [$want]"
    grep -qxF '\\"quoted": OK' out || fail "--check shows a file named \"quoted\" as: $(grep quoted out)"
    # Texts are quoted, with their quotes and backslashes escaped.
    expect 0 "$(printf '%s\n' '\08b28922 "say \"hi\""' '\00006722 "a\\b"' '\00006202 "a\nb"' '00006783 "abc"')" \
        --string 'say "hi"' --string 'a\b' --string $'a\nb' --string abc
    "${tool[@]}" --string 'say "hi"' --string $'a\r\nb' --string '"' --tag --string x >/dev/null
    "${tool[@]}" --string 'say "hi"' --string $'a\r\nb' --string '"' >list
    "${tool[@]}" --tag --string 'say "hi"' --string ') = x' >>list
    expect 0 "$(printf '%s\n' '\"say \"hi\"": OK' '\"a\r\nb": OK' '\"\"": OK' '\"say \"hi\"": OK' '") = x": OK')" -c list
    ;;
check)
    # Lists the tool wrote, side by side with sha256sum on the same files and
    # the same changes, must give the same report and the same exit status.
    mkdir sha ours
    for dir in sha ours; do
        for name in f1 f2 f3 'sp ace' $'new\nline'; do printf '%s' "$name" >"$dir/$name"; done
    done
    (cd sha && LC_ALL=C sha256sum -- * >../sha.list)
    (cd ours && "${tool[@]}" -- * >../ours.list) || fail "hash-more could not write its list"
    # compare WHAT OPTIONS...: runs --check in both, compares.
    compare() {
        local what=$1 want got want_status
        shift
        want=$(cd sha && LC_ALL=C sha256sum -c "$@" 2>&1 | sed 's/^sha256sum:/hash-more:/; s/SHA256/CUR_HASH/g')
        want_status=$(cd sha && LC_ALL=C sha256sum -c "$@" >/dev/null 2>&1; echo $?)
        got=$(cd ours && "${tool[@]}" -c "$@" 2>&1)
        status=$(cd ours && "${tool[@]}" -c "$@" >/dev/null 2>&1; echo $?)
        [ "$got" = "$want" ] || fail "--check $what $*: printed
$got
--- sha256sum printed
$want"
        [ "$status" = "$want_status" ] || fail "--check $what $*: exit $status, sha256sum $want_status"
    }
    cp sha.list sha/list && cp ours.list ours/list
    compare "all OK" list
    compare "all OK, quietly" --quiet list
    want=$(cd sha && LC_ALL=C sha256sum -c <list 2>&1)
    got=$(cd ours && "${tool[@]}" -c - <list 2>&1)
    [ "$got" = "$want" ] || fail "--check from standard input: [$got], sha256sum [$want]"
    printf changed >sha/f2 && printf changed >ours/f2
    for options in "" --quiet --status --warn --strict; do
        # shellcheck disable=SC2086
        compare "one changed" $options list
    done
    rm sha/f3 ours/f3
    for options in "" --ignore-missing --quiet "--ignore-missing --quiet" --status; do
        # shellcheck disable=SC2086
        compare "one changed, one missing" $options list
    done
    for dir in sha ours; do printf 'garbage\n\n# a comment\n' >>$dir/list; done
    for options in "" --warn --strict "--strict --warn" "--warn --status" "--status --warn" --quiet; do
        # shellcheck disable=SC2086
        compare "with malformed lines" $options list
    done
    for dir in sha ours; do : >$dir/empty; printf 'nothing here\n' >$dir/junk; done
    compare "an empty list" empty
    compare "no proper line" --warn junk
    compare "a missing list" no-such-list list
    # Only missing files, ignored: nothing was verified, so the check fails.
    for dir in sha ours; do grep ' f3$' $dir/list >$dir/gone; done
    compare "nothing verified" --ignore-missing gone
    for dir in sha ours; do (cd $dir && head -n 1 list >first && sed -n 1p list >>first); done
    compare "a file listed twice" first
    # -s applies to every entry checked.
    printf defgh >ours/tail
    "${tool[@]}" -s 0x6783 ours/tail --string defgh >ours/chained
    expect 0 "$(printf '%s\n' 'ours/tail: OK' '"defgh": OK')" -c -s 0x6783 ours/chained
    expect 1 "$(printf '%s\n' 'ours/tail: FAILED' '"defgh": FAILED')" -c ours/chained
    ;;
order)
    # With stdout and stderr on one pipe, each message comes where it belongs.
    printf abc >a && printf ab >b
    got=$("${tool[@]}" a missing b 2>&1 | cat)
    want=$(printf '%s\n' '00006783  a' 'hash-more: missing: No such file or directory' '00000672  b')
    [ "$got" = "$want" ] || fail "order on one pipe: [$got], expected [$want]"
    "${tool[@]}" a b >list && rm b
    got=$("${tool[@]}" -c list 2>&1 | cat)
    want=$(printf '%s\n' 'a: OK' 'hash-more: b: No such file or directory' 'b: FAILED open or read' \
        'hash-more: WARNING: 1 listed file could not be read')
    [ "$got" = "$want" ] || fail "--check order on one pipe: [$got], expected [$want]"
    ;;
quoting)
    # Messages quote names as sha256sum does, for the shell to take back.
    for name in '' 'a b' "it's" $'tab\there' $'new\nline' $'\x01' 'c\d' '"q"' '~home' 'a:b' '$x' $'\xc3\xa9' \
        "it's(" $'\n\''; do
        run -- "$name"
        want=$(LC_ALL=C sha256sum -- "$name" 2>&1 | sed 's/^sha256sum:/hash-more:/')
        [ "$status" = 1 ] && [ "$(cat err)" = "$want" ] ||
            fail "hash-more '$name': said [$(cat err)], sha256sum [$want]"
    done
    ;;
descriptors)
    # More files than the process may hold open at once, hashed and checked
    # in one run: a descriptor left open fails it.
    files=()
    for i in $(seq 1 100); do printf '%s' "$i" >"f$i"; files+=("f$i"); done
    (ulimit -n 24 && "${tool[@]}" "${files[@]}" >list 2>err) || fail "hashing 100 files with 24 descriptors: $(cat err)"
    [ "$(wc -l <list)" = 100 ] || fail "hashing 100 files with 24 descriptors printed $(wc -l <list) lines"
    lists=()
    for i in $(seq 1 30); do cp list "list$i"; lists+=("list$i"); done
    (ulimit -n 24 && "${tool[@]}" --quiet -c "${lists[@]}" >out 2>err) ||
        fail "checking 30 lists of 100 files with 24 descriptors: $(cat err)"
    ;;
unreadable)
    printf abc >abc
    mkdir dir
    expect 1 "$(printf '%s\n' '00006783  abc' '00000672 "ab"')" missing abc dir --string ab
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
