#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the cases of one table of hash-more's command-line behaviour.
# Usage: run.sh TABLE COMMAND...  (COMMAND runs hash-more, under an emulator
# when the build is for another processor)
#
# A table is a list of cases, each a group of lines; blank lines and lines
# that begin with # are skipped. A line is a keyword and words, and the words
# are read as bash reads them, so that '...' and $'...' quoting serve for any
# byte, and $NAME gives what define or each set. Where a line takes a value
# of several words, the value is those words with a NUL byte between each
# two. A line that ends in <<WORD takes one word more: the lines after it, as
# they are, each with its newline, up to a line that is WORD alone. Each case
# runs in a fresh folder, with LANGUAGE, LANG and every LC_* variable of the
# caller's environment cleared. A case that runs longer than
# CUR_HASH_CASE_SECONDS (120 by default) is stopped, and fails.
#
#   case TITLE               begins a case (the title is taken as it is)
#   setup NAME               begins a set-up instead: the lines up to the
#                            next case or setup, which use NAME replays
#   use NAME                 the lines of set-up NAME, here
#   define NAME WORD...      sets $NAME (an array, given several words) for
#                            the lines after it in the table
#   each NAME WORD...        runs the case once for each word, as $NAME
#   file NAME WORD...        makes file NAME holding the value
#   files WORD NAME...       makes each file NAME holding the word
#   fifo NAME WORD...        makes a FIFO NAME, which a writer started with
#                            the tool writes the value into once, and closes
#   repeat NAME COUNT WORD...  appends the value COUNT times to NAME
#   dir NAME                 makes a folder
#   mode MODE NAME           sets NAME's permissions; the case then runs as
#                            a user whom they bind (as root: nobody, or root
#                            without the capabilities that pass over them,
#                            through setpriv)
#   env NAME=VALUE...        sets the tool's environment; LC_ALL is C unless
#                            set here
#   fds COUNT                runs the tool with at most COUNT open descriptors
#   memory KIB               runs it with at most KIB KiB of address space
#                            (skipped where it cannot even start so, as under
#                            an emulator or a sanitizer)
#   args WORD...             the tool's arguments; given more than once, the
#                            case runs once with each
#   stdin WORD...            its standard input (empty unless given)
#   stdin-file NAME          its standard input, from a file the case made
#   stdin-closed             its standard input closed
#   stdin-pipe SIZE          its standard input a pipe, written SIZE bytes at
#                            a time with a pause after each, so that reads
#                            come back short
#   stdout-to PATH|closed    its standard output to PATH, or closed
#   stderr-to PATH           its standard error to PATH (nothing is then
#                            compared on stderr)
#   stderr-to-stdout         its standard error to the same pipe as its
#                            standard output, so that out checks their order
#   out WORD...              what it must write to stdout (nothing unless given)
#   out-repeat COUNT WORD... and after that, the value COUNT times
#   out-matches REGEX        or a bash regular expression that stdout, less its
#                            last newline, must match
#   err WORD...              what it must write to stderr (nothing unless given)
#   status N                 the exit status it must give (required)
#   usage-error WORD...      a usage error: stderr is "hash-more: ", the
#                            value and a newline (none of these without
#                            words), then the hint to try --help; status 2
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

# repeat FILE COUNT WORD...: appends the value of the words COUNT times,
# doubling a piece, so that a large count costs a few copies.
repeat() {
    local file=$1 count=$2
    shift 2
    value "$work/piece" "$@"
    while [ "$count" -gt 0 ]; do
        [ $((count % 2)) = 0 ] || cat "$work/piece" >>"$file"
        count=$((count / 2))
        [ "$count" = 0 ] || { cat "$work/piece" "$work/piece" >"$work/piece2" && mv "$work/piece2" "$work/piece"; }
    done
}

# feed FILE SIZE: writes FILE SIZE bytes at a time, pausing after each piece.
feed() {
    local file=$1 size=$2 total offset
    total=$(stat -c %s "$file")
    for ((offset = 0; offset < total; offset += size)); do
        tail -c +$((offset + 1)) "$file" | head -c "$size"
        sleep 0.2
    done
}

# What of the caller's environment would change the tool's language or
# locale: cleared for every case, which then sets what it needs.
clear_env=(-u LANGUAGE -u LANG)
for name in $(compgen -e); do
    case $name in LC_*) clear_env+=(-u "$name") ;; esac
done

# How permission cases run when run as root: as nobody, or, where nobody
# cannot reach the tool (a build under a private folder), as root without
# the capabilities that override file permissions.
unprivileged=() bound=()
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    unprivileged=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
    bound=(setpriv --bounding-set=-dac_override,-dac_read_search --)
fi

cases=0 skipped=0 failed_cases=0
declare -A setups=()

reset_case() {
    case_dir=$work/case$cases
    rm -rf "$case_dir"
    mkdir -p "$case_dir"
    run_env=(LC_ALL=C) args=() fds= memory= stdin_mode=file stdin_file=$work/stdin stdout_to= stderr_to= merged=0
    want_out_regex= want_status= modes=() broken=0 fifos=()
    : >"$work/stdin"
    : >"$work/want.out"
    : >"$work/want.err"
}

# do_line LINE_NUMBER KEYWORD REST BLOCK: one line of a case, its words read.
do_line() {
    local number=$1 keyword=$2 rest=$3 block=$4
    if ! eval "words=($rest)" 2>"$work/eval.err"; then
        fail "$table:$number: cannot read: $(cat "$work/eval.err")"
        broken=1
        return
    fi
    [ -z "$block" ] || words+=("${block%?}")
    case $keyword in
    file) value "$case_dir/${words[0]}" "${words[@]:1}" ;;
    fifo)
        mkfifo "$case_dir/${words[0]}"
        value "$work/fifo${#fifos[@]}" "${words[@]:1}"
        fifos+=("${words[0]}")
        ;;
    files)
        local name
        for name in "${words[@]:1}"; do printf '%s' "${words[0]}" >"$case_dir/$name"; done
        ;;
    repeat) repeat "$case_dir/${words[0]}" "${words[@]:1}" ;;
    dir) mkdir -p "$case_dir/${words[0]}" ;;
    mode) modes+=("${words[0]}" "${words[1]}") ;;
    env) run_env+=("${words[@]}") ;;
    fds) fds=${words[0]} ;;
    memory) memory=${words[0]} ;;
    args) args=("${words[@]}") ;;
    stdin) value "$work/stdin" "${words[@]}" ;;
    stdin-file) stdin_file=$case_dir/${words[0]} ;;
    stdin-closed) stdin_mode=closed ;;
    stdin-pipe) stdin_mode=pipe piece=${words[0]} ;;
    stdout-to) stdout_to=${words[0]} ;;
    stderr-to) stderr_to=${words[0]} ;;
    stderr-to-stdout) merged=1 ;;
    out) value "$work/want.out" "${words[@]}" ;;
    out-repeat) repeat "$work/want.out" "${words[@]}" ;;
    out-matches) want_out_regex=${words[0]} ;;
    err) value "$work/want.err" "${words[@]}" ;;
    status) want_status=${words[0]} ;;
    usage-error)
        : >"$work/want.err"
        [ "${#words[@]}" = 0 ] || printf 'hash-more: %s\n' "${words[*]}" >"$work/want.err"
        printf "Try 'hash-more --help' for more information.\n" >>"$work/want.err"
        want_status=2
        ;;
    *)
        fail "$table:$number: unknown keyword $keyword"
        broken=1
        ;;
    esac
}

# run_once WHERE: runs the case set up by its lines, and compares.
run_once() {
    local where=$1
    cases=$((cases + 1))
    if [ -z "$want_status" ] || [ "$broken" = 1 ]; then
        [ -n "$want_status" ] || fail "$where: no status given"
        failed_cases=$((failed_cases + 1))
        return
    fi
    local as=()
    if [ "${#modes[@]}" != 0 ] && [ "$(id -u)" = 0 ]; then
        if [ "${#unprivileged[@]}" = 0 ]; then
            echo "skip $where (needs a user whom file permissions bind, and setpriv to become one)"
            skipped=$((skipped + 1))
            return
        fi
        # The unprivileged user must reach the case's files whatever the
        # umask made them, and run the tool.
        chmod a+rx "$work"
        chmod -R a+rX "$case_dir"
        as=("${unprivileged[@]}")
        # Through env, as the case runs it.
        "${as[@]}" env "${tool[@]}" --version >/dev/null 2>&1 || as=("${bound[@]}")
        if ! "${as[@]}" env "${tool[@]}" --version >/dev/null 2>&1; then
            echo "skip $where (neither nobody nor root without its file capabilities can run the tool)"
            skipped=$((skipped + 1))
            return
        fi
    fi
    local i
    for ((i = 0; i < ${#modes[@]}; i += 2)); do chmod "${modes[i]}" "$case_dir/${modes[i + 1]}"; done
    if [ -n "$memory" ] && ! (ulimit -v "$memory" && exec "${tool[@]}" --version >/dev/null 2>&1); then
        echo "skip $where (the tool does not start with $memory KiB of address space)"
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
        pipe) exec < <(feed "$stdin_file" "$piece") ;;
        *) exec <"$stdin_file" ;;
        esac
        case $stdout_to in
        '') exec >"$work/out" ;;
        closed) exec >&- ;;
        *) exec >"$stdout_to" ;;
        esac
        if [ "$merged" = 1 ]; then
            exec 2>&1
        elif [ -n "$stderr_to" ]; then
            exec 2>"$stderr_to"
        else
            exec 2>"$work/err"
        fi
        [ -z "$memory" ] || ulimit -v "$memory" || exit 99
        exec timeout -k 5 "${CUR_HASH_CASE_SECONDS:-120}" \
            "${as[@]}" env "${clear_env[@]}" "${run_env[@]}" "${tool[@]}" "${args[@]}"
    ) &
    local tool_pid=$! writers=() status
    for ((i = 0; i < ${#fifos[@]}; i++)); do
        cat "$work/fifo$i" >"$case_dir/${fifos[i]}" &
        writers+=($!)
    done
    wait "$tool_pid"
    status=$?
    # A writer whose FIFO the tool never opened is still waiting for it.
    for i in "${writers[@]}"; do
        kill "$i" 2>/dev/null
        wait "$i" 2>/dev/null
    done
    [ "$status" != 124 ] || fail "$where: still running after ${CUR_HASH_CASE_SECONDS:-120} s, stopped"
    local got_out=
    [ -z "$stdout_to" ] || : >"$work/out"
    [ "$merged" = 0 ] && [ -z "$stderr_to" ] || : >"$work/err"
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

# The lines of the case (or set-up) being read: line numbers, keywords, the
# rest of each line, and the block it takes, if any, in four arrays.
title= case_line=0 setup_name=
line_numbers=() keywords=() rests=() blocks=()

# run_case: runs the case read, once for each args line and each word of
# its each line.
run_case() {
    [ -n "$title" ] || return 0
    local i arg_lines=() each_name= each_words=() n=${#keywords[@]}
    for ((i = 0; i < n; i++)); do
        case ${keywords[i]} in
        args) arg_lines+=("$i") ;;
        each)
            eval "each_words=(${rests[i]})" || fail "$table:${line_numbers[i]}: cannot read"
            each_name=${each_words[0]}
            each_words=("${each_words[@]:1}")
            ;;
        esac
    done
    [ "${#arg_lines[@]}" != 0 ] || arg_lines=(-1)
    [ -n "$each_name" ] || each_words=('')
    local word chosen where
    for word in "${each_words[@]}"; do
        [ -z "$each_name" ] || printf -v "$each_name" '%s' "$word"
        for chosen in "${arg_lines[@]}"; do
            reset_case
            for ((i = 0; i < n; i++)); do
                [ "${keywords[i]}" != each ] || continue
                # Of several args lines, each case runs with one.
                [ "${keywords[i]}" != args ] || [ "$i" = "$chosen" ] || continue
                do_line "${line_numbers[i]}" "${keywords[i]}" "${rests[i]}" "${blocks[i]}"
            done
            where="$table:$case_line: $title"
            [ -z "$each_name" ] || where+=" [$each_name=${word@Q}]"
            [ "${#arg_lines[@]}" = 1 ] || where+=" [${args[*]@Q}]"
            run_once "$where"
        done
    done
}

# end_group: what was read up to a case or setup line is done with.
end_group() {
    if [ -n "$setup_name" ]; then
        setups[$setup_name]=$(declare -p line_numbers keywords rests blocks)
    else
        run_case
    fi
    title= setup_name=
    line_numbers=() keywords=() rests=() blocks=()
}

line_number=0
while IFS= read -r line || [ -n "$line" ]; do
    line_number=$((line_number + 1))
    case $line in '' | '#'*) continue ;; esac
    keyword=${line%%[[:space:]]*}
    rest=${line#"$keyword"}
    rest=${rest#"${rest%%[![:space:]]*}"}
    case $keyword in
    case)
        end_group
        title=$rest case_line=$line_number
        continue
        ;;
    setup)
        end_group
        setup_name=$rest
        continue
        ;;
    esac
    block=
    if [[ $rest =~ ^(.*)[[:space:]]'<<'([A-Za-z_]+)$ || $rest =~ ^()'<<'([A-Za-z_]+)$ ]]; then
        rest=${BASH_REMATCH[1]} end=${BASH_REMATCH[2]} ended=0
        while IFS= read -r raw; do
            line_number=$((line_number + 1))
            [ "$raw" != "$end" ] || { ended=1; break; }
            block+=$raw$'\n'
        done
        [ "$ended" = 1 ] || fail "$table: no $end ends the block"
        # A marker keeps an empty block apart from none.
        block+=.
    fi
    case $keyword in
    define)
        eval "words=($rest)" || fail "$table:$line_number: cannot read"
        if [ "${#words[@]}" = 2 ]; then
            printf -v "${words[0]}" '%s' "${words[1]}"
        else
            eval "${words[0]}=(\"\${words[@]:1}\")"
        fi
        ;;
    use)
        if [ -z "${setups[$rest]+set}" ]; then
            fail "$table:$line_number: no setup $rest"
            line_numbers+=("$line_number") keywords+=("use-of-a-missing-setup") rests+=('') blocks+=('')
            continue
        fi
        # The set-up's lines join the case's.
        eval "$(sed 's/^declare -a \([a-z_]*\)=/used_\1=/' <<<"${setups[$rest]}")"
        line_numbers+=("${used_line_numbers[@]}") keywords+=("${used_keywords[@]}")
        rests+=("${used_rests[@]}") blocks+=("${used_blocks[@]}")
        ;;
    *)
        line_numbers+=("$line_number") keywords+=("$keyword") rests+=("$rest") blocks+=("$block")
        ;;
    esac
done <"$table"
end_group

[ "$cases" != 0 ] || fail "$table: no cases"
echo "$(basename "$table"): $((cases - skipped - failed_cases)) passed, $failed_cases failed, $skipped skipped"
[ "$failures" = 0 ]
