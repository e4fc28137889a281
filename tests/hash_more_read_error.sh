#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# hash-more -c on a list whose read fails part way: standard input is a
# TCP connection whose peer sends two entries, the second without its
# newline, then resets the connection. The first entry is checked, the
# line that the error cut is not, and the list fails as a read error with
# its reason. Skips (77) without Python or a loopback interface to make the
# connection.
# Usage: hash_more_read_error.sh COMMAND...  (COMMAND runs hash-more)
set -u
tool=("$@")
. "$(dirname "$0")/check.sh"
export LC_ALL=C
unset LANGUAGE

python=/usr/bin/python3
[ -x "$python" ] || { echo "no $python to make the connection"; exit 77; }
cd "$work" || exit 1
printf abc >f
# The peer's data is read before the reset arrives: the reset is sent once
# the data is in, and the tool starts after it.
"$python" - "${tool[@]}" -c -w - >"$work/out" 2>"$work/err" <<'END'
import socket, struct, subprocess, sys, time
try:
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    client = socket.create_connection(server.getsockname())
    peer, _ = server.accept()
except OSError as error:
    print("no TCP connection on the loopback interface:", error)
    sys.exit(77)
peer.sendall(b"00006783  f\n00006783  f")
time.sleep(0.5)
peer.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
peer.close()
time.sleep(0.5)
sys.exit(subprocess.run(sys.argv[1:], stdin=client.fileno()).returncode)
END
status=$?
cat "$work/out" "$work/err"
[ "$status" != 77 ] || exit 77
[ "$(cat "$work/out")" = "f: OK" ] || fail "the report is not the first entry's alone"
[ "$(cat "$work/err")" = "hash-more: 'standard input': read error: Connection reset by peer" ] ||
    fail "the read error does not say why"
[ "$status" = 1 ] || fail "exit $status, expected 1"
[ "$failures" = 0 ]
