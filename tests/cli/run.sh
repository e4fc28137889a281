#!/usr/bin/env bash
# Runs the cases of one table of hash-more's command-line behaviour.
# Usage: run.sh TABLE COMMAND...  (COMMAND runs hash-more, under an emulator
# when the build is for another processor)
#
# A table is a list of cases, each a group of lines; blank lines and lines
# that begin with # are skipped. A line is a keyword and words, and the words
# are read as bash reads them, so that '...' and $'...' quoting serve for any
# byte. Where a line takes a value of several words, the value is those
# words with a NUL byte between each two. A line that ends in <<WORD takes
# one word more: the lines after it, as they are, each with its newline, up
# to a line that is WORD alone. Each case runs in a fresh folder.
#
#   case TITLE               begins a case (the title is taken as it is)
#   file NAME WORD...        makes file NAME holding the value
#   repeat NAME COUNT WORD...  appends the value COUNT times to NAME
#   dir NAME                 makes a folder
#   mode MODE NAME           sets NAME's permissions; the case then runs only
#                            for a user whom they bind (not root)
#   env NAME=VALUE...        sets the tool's environment; LC_ALL is C unless
#                            set here
#   fds COUNT                runs the tool with at most COUNT open descriptors
#   args WORD...             the tool's arguments
#   stdin WORD...            its standard input (empty unless given)
#   stdin-file NAME          its standard input, from a file the case made
#   stdin-closed             its standard input closed
#   stdout-to PATH|closed    its standard output to PATH, or closed
#   stderr-to-stdout         its standard error to the same pipe as its
#                            standard output, so that out checks their order
#   out WORD...              what it must write to stdout (nothing unless given)
#   out-repeat COUNT WORD... and after that, the value COUNT times
#   out-matches REGEX        or a bash regular expression that stdout, less its
#                            last newline, must match
#   err WORD...              what it must write to stderr (nothing unless given)
#   status N                 the exit status it must give (required)
set -u
table=$1
shift
tool=("$@")
. "$(dirname "$0")/../check.sh"
. "$(dirname "$0")/locales.sh"

# value FILE WORD...: writes the words to FILE, a NUL between each two.
value() {
    local file=$1
    shift
    : >"$file"
    local i
    for ((i = 1; i <= $#; i++)); do
        [ "$i" = 1 ] || printf '\0' >>"$file"
        printf '%s' "${!i}" >>"$file"
    done
}

# repeat FILE COUNT WORD...: appends the value of the words COUNT times.
repeat() {
    local file=$1 count=$2 i text=
    shift 2
    if [ $# = 1 ]; then
        for ((i = 0; i < count; i++)); do text+=$1; done
        printf '%s' "$text" >>"$file"
        return
    fi
    value "$work/piece" "$@"
    for ((i = 0; i < count; i++)); do cat "$work/piece"; done >>"$file"
}

cases=0 skipped=0 failed_cases=0 end=
title= line_number=0 case_line=0

reset_case() {
    title=$1 case_line=$line_number
    case_dir=$work/case$cases
    rm -rf "$case_dir"
    mkdir -p "$case_dir"
    run_env=(LC_ALL=C) args=() fds= stdin_mode=file stdin_file=$work/stdin stdout_to= merged=0
    want_out_regex= want_status= as_user=0 broken=0
    : >"$work/stdin"
    : >"$work/want.out"
    : >"$work/want.err"
}

run_case() {
    [ -n "$title" ] || return 0
    cases=$((cases + 1))
    local where="$table:$case_line: $title"
    if [ -z "$want_status" ] || [ "$broken" = 1 ]; then
        [ -n "$want_status" ] || fail "$where: no status given"
        failed_cases=$((failed_cases + 1))
        return
    fi
    if [ "$as_user" = 1 ] && [ "$(id -u)" = 0 ]; then
        echo "skip $where (needs a user whom file permissions bind)"
        skipped=$((skipped + 1))
        return
    fi
    local env_word
    for env_word in "${run_env[@]}"; do
        case $env_word in
        LC_ALL=C | LC_ALL=POSIX) ;;
        LC_* | LANG=*)
            locale_for_target "${tool[@]}"
            run_env+=("${locale_env[@]}")
            ;;
        esac
    done
    (
        cd "$case_dir" || exit 99
        [ -z "$fds" ] || ulimit -n "$fds" || exit 99
        case $stdin_mode in
        closed) exec <&- ;;
        *) exec <"$stdin_file" ;;
        esac
        case $stdout_to in
        '') exec >"$work/out" ;;
        closed) exec >&- ;;
        *) exec >"$stdout_to" ;;
        esac
        if [ "$merged" = 1 ]; then exec 2>&1; else exec 2>"$work/err"; fi
        exec env "${run_env[@]}" "${tool[@]}" "${args[@]}"
    )
    local status=$? got_out=
    [ -z "$stdout_to" ] || : >"$work/out"
    [ "$merged" = 0 ] || : >"$work/err"
    local ok=1
    if [ "$status" != "$want_status" ]; then
        fail "$where: exit $status, expected $want_status"
        ok=0
    fi
    if [ -n "$want_out_regex" ]; then
        got_out=$(cat "$work/out")
        [[ $got_out =~ $want_out_regex ]] || { fail "$where: stdout does not match $want_out_regex"; ok=0; }
    elif ! cmp -s "$work/want.out" "$work/out"; then
        fail "$where: stdout differs (expected, then got):"
        diff <(cat -v "$work/want.out") <(cat -v "$work/out") | head -n 40
        ok=0
    fi
    if ! cmp -s "$work/want.err" "$work/err"; then
        fail "$where: stderr differs (expected, then got):"
        diff <(cat -v "$work/want.err") <(cat -v "$work/err") | head -n 40
        ok=0
    fi
    if [ "$ok" = 1 ]; then
        echo "ok $where"
    else
        failed_cases=$((failed_cases + 1))
    fi
}

while IFS= read -r line || [ -n "$line" ]; do
    line_number=$((line_number + 1))
    case $line in '' | '#'*) continue ;; esac
    keyword=${line%%[[:space:]]*}
    rest=${line#"$keyword"}
    if [ "$keyword" = case ]; then
        run_case
        reset_case "${rest#"${rest%%[![:space:]]*}"}"
        continue
    fi
    block=
    if [[ $rest =~ ^(.*)[[:space:]]'<<'([A-Za-z_]+)$ ]]; then
        rest=${BASH_REMATCH[1]} end=${BASH_REMATCH[2]} ended=0
        while IFS= read -r raw; do
            line_number=$((line_number + 1))
            [ "$raw" != "$end" ] || { ended=1; break; }
            block+=$raw$'\n'
        done
        [ "$ended" = 1 ] || { fail "$table: no $end ends the block"; broken=1; }
    fi
    if ! eval "words=($rest)" 2>"$work/eval.err"; then
        fail "$table:$line_number: cannot read: $(cat "$work/eval.err")"
        broken=1
        continue
    fi
    [ -z "$end" ] || words+=("$block")
    end=
    case $keyword in
    file) value "$case_dir/${words[0]}" "${words[@]:1}" ;;
    repeat) repeat "$case_dir/${words[0]}" "${words[@]:1}" ;;
    dir) mkdir -p "$case_dir/${words[0]}" ;;
    mode)
        chmod "${words[0]}" "$case_dir/${words[1]}"
        as_user=1
        ;;
    env) run_env+=("${words[@]}") ;;
    fds) fds=${words[0]} ;;
    args) args=("${words[@]}") ;;
    stdin) value "$work/stdin" "${words[@]}" ;;
    stdin-file) stdin_file=$case_dir/${words[0]} ;;
    stdin-closed) stdin_mode=closed ;;
    stdout-to) stdout_to=${words[0]} ;;
    stderr-to-stdout) merged=1 ;;
    out) value "$work/want.out" "${words[@]}" ;;
    out-repeat) repeat "$work/want.out" "${words[@]}" ;;
    out-matches) want_out_regex=${words[0]} ;;
    err) value "$work/want.err" "${words[@]}" ;;
    status) want_status=${words[0]} ;;
    *)
        fail "$table:$line_number: unknown keyword $keyword"
        broken=1
        ;;
    esac
done <"$table"
run_case

[ "$cases" != 0 ] || fail "$table: no cases"
echo "$(basename "$table"): $((cases - skipped - failed_cases)) passed, $failed_cases failed, $skipped skipped"
[ "$failures" = 0 ]
