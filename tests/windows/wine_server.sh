#!/usr/bin/env bash
# skarvel-server.exe under Wine: it binds its port, answers its console, seats a plain join, and stops cleanly on
# quit and on Ctrl+C (the console's control handler), with status 0 both times.
# Usage: wine_server.sh RUN_DIR OUT_DIR
set -uo pipefail
run=$(cd "$1" && pwd)
out=$2
rm -rf "$out" && mkdir -p "$out"
fail() { echo "wine_server: $*" >&2; for f in "$out"/*.log; do echo "--- $f" >&2; cat "$f" >&2; done; exit 1; }
port=$((20000 + RANDOM % 20000))
wait_line() { # FILE TEXT SECONDS
    for _ in $(seq 1 $(($3 * 20))); do grep -qF -- "$2" "$1" && return 0; sleep 0.05; done
    return 1
}

# One run: stdin from a fifo held open by this shell, so the console reads what we write.
start() { # NAME
    mkfifo "$out/$1.in"
    (cd "$out" && exec wine "$run/skarvel-server.exe" --players 3 --port "$port" --name WineHost <"$1.in" >"$1.log" 2>"$1.err") &
    pid=$!
    exec 3>"$out/$1.in"
    wait_line "$out/$1.log" "listening port=$port" 60 || fail "$1: no listening line"
}

start quit
echo status >&3
wait_line "$out/quit.log" 'reply text="state=lobby people=0/2' 10 || fail "status did not answer"
echo "no such command" >&3
wait_line "$out/quit.log" 'reply text="not a command: no;' 10 || fail "a bad line got no answer"
printf 'cPlain Client Wino\0' >/dev/udp/127.0.0.1/$port
wait_line "$out/quit.log" 'join slot=1 nick=Wino' 10 || fail "the plain join was not seated"
echo quit >&3
wait $pid; status=$?
exec 3>&-
[ $status -eq 0 ] || fail "quit ended with $status"
grep -qF 'shutdown reason=quit clients=1' "$out/quit.log" || fail "no shutdown line after quit"

# Ctrl+C: Wine hands SIGINT to the console's control handler.
start ctrlc
server=$(pgrep -f -n 'skarvel-server.exe --players 3 --port '"$port")
[ -n "$server" ] || fail "cannot find the server's process"
kill -INT "$server"
for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
kill -0 $pid 2>/dev/null && fail "still running 5 s after Ctrl+C"
wait $pid; status=$?
exec 3>&-
grep -qF 'shutdown reason=signal' "$out/ctrlc.log" || fail "Ctrl+C did not reach the control handler"
[ $status -eq 0 ] || fail "Ctrl+C ended with $status"
echo "wine_server: quit and Ctrl+C both stop skarvel-server.exe cleanly"
