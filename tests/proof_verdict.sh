# Sourced by proof_faults.sh and proof_refutes.sh: the verdict on a replay
# of the checker's counterexample.
# replay_verdict REPLAY DEFINITION CLAIMED: REPLAY is the replay program's
# line, "LIBRARY DEFINITION [clobbers:REGISTERS]"; DEFINITION is what the
# checker says the definition gives, CLAIMED what it says the library
# returns (empty when it says the code breaks a promise instead). Prints
# what the library did; returns 0 when that is the fault the checker
# claims, 1 (saying why) when it is not.
replay_verdict() {
    local got expected clobbered
    read -r got expected clobbered <<<"$1"
    if [ "$expected" != "$2" ]; then
        echo "the definition gives $expected, the checker says $2"
        return 1
    elif [ -n "$clobbered" ] && [ -z "$3" ]; then
        echo "the library $clobbered"
    elif [ -n "$clobbered" ]; then
        echo "the library $clobbered, which the checker does not say"
        return 1
    elif [ "$got" = "$expected" ]; then
        echo "the library returns the definition's value $got"
        return 1
    elif [ -n "$3" ] && [ "$got" != "$3" ]; then
        echo "the library returns $got, the checker's model $3"
        return 1
    else
        echo "the library returns $got, the definition $expected"
    fi
}
