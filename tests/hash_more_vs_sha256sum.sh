#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs hash-more side by side with the installed sha256sum, wherever their
# formats agree: the parser's and the options' messages, how names are
# escaped in lines and quoted in messages, which list lines are read, and
# --check's report, warnings and exit status. Skips (77) when there is no
# sha256sum that works, and when CUR_HASH_NO_PEER_COMPARISON is set, as the
# Debian package build sets it: there the peer's wording, which changes
# between its versions, would decide whether the package builds.
# Usage: hash_more_vs_sha256sum.sh COMMAND...  (COMMAND runs hash-more)
set -u
tool=("$@")
. "$(dirname "$0")/check.sh"
. "$(dirname "$0")/cli/locales.sh"
export LC_ALL=C
# A language chosen by the caller would translate one tool's messages and
# not the other's.
unset LANGUAGE

if [ -n "${CUR_HASH_NO_PEER_COMPARISON:-}" ]; then
    echo "CUR_HASH_NO_PEER_COMPARISON is set: this build does not compare with sha256sum"
    exit 77
fi
if ! command -v sha256sum >/dev/null; then
    echo "no sha256sum on PATH: nothing to compare with"
    exit 77
fi
if [ "$(printf abc | sha256sum 2>/dev/null)" != "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  -" ]; then
    echo "sha256sum on PATH does not work: nothing to compare with"
    exit 77
fi
echo "comparing with $(sha256sum --version 2>/dev/null | head -n 1)"
cd "$work" || exit 1

# The forms hash-more follows are those of a sha256sum that escapes a
# carriage return in a name, skips blank lines in a list and words an
# empty list's message without the algorithm's name. An older one (8.32)
# differs in each: the rows that depend on them are then skipped, with the
# reason, since the peer's version, not hash-more, decides them.
printf abc >$'cr\rname'
peer_escapes_cr=yes
[ "$(sha256sum -- $'cr\rname' | cut -c1)" = '\' ] || {
    peer_escapes_cr=no
    echo "skipped: the rows for names with a carriage return: this sha256sum does not escape it"
}
: >empty-probe
printf '\n' >blank-probe
peer_check_forms=yes
got=$(sha256sum -c empty-probe 2>&1; sha256sum -c --warn blank-probe 2>&1)
if [ "$got" != "sha256sum: empty-probe: no properly formatted checksum lines found
sha256sum: blank-probe: no properly formatted checksum lines found" ]; then
    peer_check_forms=no
    echo "skipped: the --check rows: this sha256sum reads blank lines or words its messages otherwise:" \
        "$(paste -sd'|' <<<"$got")"
fi
rm -f $'cr\rname' empty-probe blank-probe

# Each tool's words put in the other's: the name, and the BSD-style tag.
as_ours() { sed 's/^sha256sum:/hash-more:/; s/SHA256/CUR_HASH/g; s/sha256sum/hash-more/g'; }

# first_message ARGS...: both tools' first line on stderr for ARGS.
first_message() {
    want=$(sha256sum "$@" 2>&1 </dev/null >/dev/null | head -n 1 | as_ours)
    got=$("${tool[@]}" "$@" 2>&1 </dev/null >/dev/null | head -n 1)
    [ "$got" = "$want" ] || fail "hash-more $*: said '$got', sha256sum '$want'"
}

printf abc >abc
for args in --bogus -x --help=1 -S --check=1 \
    --strict --quiet --warn --status --ignore-missing \
    "--strict --quiet" "--quiet --strict" "--strict --warn" "--status --warn" "--warn --status" \
    "--strict --ignore-missing" "--quiet --warn --strict" \
    "-c --tag" "-c -z" "-c -b" "-c -t" "-c --tag -z" "-c -b --tag" "--tag -t" "-c --tag -t" "-t --tag -c"; do
    # shellcheck disable=SC2086
    first_message $args abc
done

# The lines for awkward names, in each form, the value put aside.
names=($'new\nline' $'carriage\rreturn' 'back\slash' '"quoted"' "single'quote" '-dash' 'two  spaces'
       $'all\\of\nthem\r' 'trailing\' 'a) = b')
for name in "${names[@]}"; do
    [ "$peer_escapes_cr" = yes ] || [[ $name != *$'\r'* ]] || continue
    printf abc >"$name"
    for mode in "" --tag -z -b -t "--tag -b"; do
        # shellcheck disable=SC2086
        want=$(sha256sum $mode -- "$name" | as_ours | sed 's/[0-9a-f]\{64\}/H/' | od -An -c)
        # shellcheck disable=SC2086
        got=$("${tool[@]}" $mode -- "$name" | sed 's/[0-9a-f]\{8\}/H/' | od -An -c)
        [ "$got" = "$want" ] || fail "hash-more $mode '$name': printed [$got], sha256sum [$want]"
    done
done

# Names in messages, quoted for the shell.
for name in '' 'a b' "it's" $'tab\there' $'new\nline' $'\x01' $'\a' $'\b' $'\f' $'\v' $'\x7f' 'c\d' '"q"' \
    '~home' 'a~' '#x' 'a#' '{' '{a' 'a:b' '$x' $'\xc3\xa9' "it's(" $'\n\''; do
    want=$(sha256sum -- "missing/$name" 2>&1 | as_ours)
    got=$("${tool[@]}" -- "missing/$name" 2>&1)
    [ "$got" = "$want" ] || fail "hash-more 'missing/$name': said [$got], sha256sum [$want]"
done
want=$(LC_ALL=C.UTF-8 sha256sum missing-é 2>&1 | as_ours)
locale_for_target "${tool[@]}"
got=$(env "${locale_env[@]}" LC_ALL=C.UTF-8 "${tool[@]}" missing-é 2>&1)
[ "$got" = "$want" ] || fail "hash-more missing-é in C.UTF-8: said [$got], sha256sum [$want]"

# --check, each tool on its own list of the same files, through the same
# changes; names that either tool's report may quote are left out.
mkdir sha ours
for dir in sha ours; do for name in f1 f2 f3 f4; do printf '%s' "$name" >"$dir/$name"; done; done
(cd sha && sha256sum f1 f2 f3 f4 >list)
(cd ours && "${tool[@]}" f1 f2 f3 f4 >list)
# compare WHAT OPTIONS...: --check in both, the output, messages and status,
# with standard input from each one's own file $input, if set.
input=
compare() {
    local what=$1 want got want_status got_status in=${input:-/dev/null}
    shift
    [ "$peer_check_forms" = yes ] || return 0
    want=$(cd sha && sha256sum -c "$@" 2>&1 <"$in" | as_ours)
    want_status=$(cd sha && sha256sum -c "$@" >/dev/null 2>&1 <"$in"; echo $?)
    got=$(cd ours && "${tool[@]}" -c "$@" 2>&1 <"$in")
    got_status=$(cd ours && "${tool[@]}" -c "$@" >/dev/null 2>&1 <"$in"; echo $?)
    [ "$got" = "$want" ] || fail "--check $what $*: printed
$got
--- sha256sum printed
$want"
    [ "$got_status" = "$want_status" ] || fail "--check $what $*: exit $got_status, sha256sum $want_status"
}
# edit SED-SCRIPT: the same change to both lists.
edit() { sed -i "$1" sha/list ours/list; }
compare "all OK" list
compare "all OK, quietly" --quiet list
input=list compare "from standard input" -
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
for options in "" --warn --strict "--strict --warn" "--warn --status" "--status --warn" --quiet "--quiet --warn"; do
    # shellcheck disable=SC2086
    compare "with malformed lines" $options list
done
for dir in sha ours; do
    grep -v -e ' f2$' -e ' f3$' $dir/list >$dir/good
    grep ' f1$' $dir/list >$dir/one
    grep ' f3$' $dir/list >$dir/gone
    : >$dir/empty
    printf 'nothing here\n' >$dir/junk
    mkdir $dir/d
done
for options in "" --strict --warn "--quiet --warn"; do
    # shellcheck disable=SC2086
    compare "good lines and malformed ones" $options good
done
compare "an empty list" empty
compare "no proper line" --warn junk
compare "a missing list" no-such-list one
compare "nothing verified" --ignore-missing gone
compare "every entry mismatched" --ignore-missing list
compare "a file listed twice" one one

# The lines that are read, and those that are not, as each tool reads its own.
for dir in sha ours; do
    sed -n 1p $dir/one >$dir/variants
    sed 's/^/  /' $dir/one >>$dir/variants
    sed 's/^/\t/' $dir/one >>$dir/variants
    sed 's/ \{1,2\}\(f1\)$/\t \1/' $dir/one >>$dir/variants
    sed 's/ \{1,2\}\(f1\)$/\t*\1/' $dir/one >>$dir/variants
    sed 's/ \{1,2\}\(f1\)$/ *\1/' $dir/one >>$dir/variants
    sed 's/ \{1,2\}\(f1\)$/ \t\1/' $dir/one >>$dir/variants
    sed 's/$/\r/' $dir/one >>$dir/variants
    sed 's/ \{1,2\}\(f1\)$/  d/' $dir/one >>$dir/variants
    sed 's/ \{1,2\}\(f1\)$/  -/' $dir/one >>$dir/variants
    printf '  # indented\n \n' >>$dir/variants
done
compare "variant lines" --warn variants
input=variants compare "variant lines from standard input" --warn -
compare "variant lines, missing ignored" --warn --ignore-missing variants

# A list begun with one blank before the name, and BSD-style lines with
# blanks left out.
(cd sha && sha256sum --tag f1 >tagged)
(cd ours && "${tool[@]}" --tag f1 >tagged)
for dir in sha ours; do
    sed 's/ \{1,2\}\(f1\)$/ \1/' $dir/one >$dir/one-blank
    sed 's/ \{1,2\}\(f1\)$/\t\1/' $dir/one >>$dir/one-blank
    sed 's/ \{1,2\}\(f1\)$/  \1/' $dir/one >>$dir/one-blank
    sed 's/ \{1,2\}\(f1\)$/ *\1/' $dir/one >>$dir/one-blank
    sed 's/ \{1,2\}\(f1\)$/ \1/' $dir/one >>$dir/variants
    sed 's/ (/(/' $dir/tagged >$dir/bsd
    sed 's/) = /)= /' $dir/tagged >>$dir/bsd
    sed 's/ (\(.*\)) = /(\1)=/' $dir/tagged >>$dir/bsd
    sed 's/) = /)  =\t/' $dir/tagged >>$dir/bsd
    sed 's/ (/  (/' $dir/tagged >>$dir/bsd
done
compare "a list in the one-blank form" --warn one-blank
compare "variant lines and one blank" --warn variants
compare "BSD-style lines, blanks left out" --warn bsd

[ "$failures" = 0 ]
