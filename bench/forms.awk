# SPDX-License-Identifier: MIT
# Prints the forms of the loop that bench/forms.h lists, one a line: the
# short name, then the function's name, which is also its symbol.
# Usage: awk -f bench/forms.awk bench/forms.h
match($0, /^ *X\([A-Za-z0-9_]+, *[A-Za-z0-9_]+,/) {
    entry = substr($0, RSTART, RLENGTH)
    sub(/^ *X\(/, "", entry)
    split(entry, field, /, */)
    print field[1], field[2]
}
