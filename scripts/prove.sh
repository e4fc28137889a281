#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Proves the machine code of __hash_more in each shared library given equal
# to the hash's definition, for every start, byte and count:
#   bash scripts/prove.sh LIBRARY...
# Exit status 0 when proved, 1 with a counterexample line, 2 when a library
# cannot be read or holds code the checker does not model. It needs Debian's
# python3-z3, for the system's own interpreter.
python=/usr/bin/python3
if ! "$python" -c 'import z3' 2>/dev/null; then
    echo "prove.sh: $python cannot import z3 (Debian's python3-z3)" >&2
    exit 2
fi
PYTHONDONTWRITEBYTECODE=1 exec "$python" "$(dirname "$0")/../proof/prove.py" "$@"
