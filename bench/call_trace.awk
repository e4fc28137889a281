# SPDX-License-Identifier: MIT
# Reads a function's listing (powerpc objdump -d) and then a trace of one
# run (qemu's -singlestep -d exec,nochain log), and prints, for the one call
# of that function in the run, the instructions it executed and the longest
# chain of dependent operations from a byte load to the result in r3 (the
# load not counted; compares and branches are off that chain, since they
# only steer). Variables: run, the function's address in the run (hex), and
# link, its address in the listing (hex).
# Usage: awk -v run=HEX -v link=HEX -f call_trace.awk LISTING TRACE

function hex(s,    i, n) {
    sub(/^0x/, "", s)
    s = tolower(s)
    n = 0
    for (i = 1; i <= length(s); i++)
        n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
    return n
}

FNR == NR {
    if (match($0, /^ *[0-9a-f]+:\t/)) {
        address = hex(substr($1, 1, length($1) - 1))
        op[address] = $2
        operands[address] = $3
    }
    next
}

/^Trace/ {
    split($4, fields, "/")
    pc = hex(fields[2]) - hex(run) + hex(link)
    if (!(pc in op))
        next
    executed++
    name = op[pc]
    n = split(operands[pc], arg, ",")
    # Compares, branches and moves to special registers write no register
    # that the result can depend on.
    if (name ~ /^(cmp|b|mt|nop)/)
        next
    dest = arg[1]
    if (name ~ /^l[bhw]z/) {
        depth[dest] = 0
        loaded[dest] = 1
        next
    }
    longest = -1
    first = name ~ /^rlwimi/ ? 1 : 2
    for (i = first; i <= n; i++)
        if (arg[i] in loaded && loaded[arg[i]] && depth[arg[i]] > longest)
            longest = depth[arg[i]]
    loaded[dest] = longest >= 0
    depth[dest] = longest + 1
}

END {
    if (!executed) {
        print "no instruction of the function in the trace" > "/dev/stderr"
        exit 1
    }
    printf "%d %d\n", executed, loaded["r3"] ? depth["r3"] : 0
}
