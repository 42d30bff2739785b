#!/usr/bin/env bash
# The Windows game hosts a two-player match under Wine; a Linux client (skarvel-headless) joins it on
# loopback, skates left, and must see its own skater move in the Windows host's snapshots. The host ends the
# match and the client must hear it. Leaves the logs and a screenshot of the match in OUT.
# Usage: wine_match.sh RUN_DIR HEADLESS OUT   (RUN_DIR holds skarvel.exe and its data; needs DISPLAY, Wine)
set -euo pipefail
run_dir=$(realpath "$1")
headless=$(realpath "$2")
out=$(realpath -m "$3")

fail() {
    echo "wine_match: $*" >&2
    for f in "$out/host.log" "$out/client.log"; do
        [ -f "$f" ] && { echo "--- $f (last lines)" >&2; tail -n 15 "$f" >&2; }
    done
    exit 1
}
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: the Windows game needs an X server (Xvfb)"
for tool in wine xdotool ss import; do
    command -v "$tool" >/dev/null || fail "$tool is missing"
done
[ -x "$headless" ] || fail "no Linux client at $headless"

# A UDP port nobody on this machine uses; the game takes it from its settings file.
port=
for _ in $(seq 50); do
    p=$((20000 + RANDOM % 40000))
    [ -z "$(ss -Hlun "sport = :$p")" ] && { port=$p; break; }
done
[ -n "$port" ] || fail "no free UDP port found"

rm -rf "$out" && mkdir -p "$out/host/system" "$out/client/system"
cp -r "$run_dir/skarvel.exe" "$run_dir/bitmaps" "$run_dir/sounds" "$out/host/"
# first, second, nick, 2 unused, host, port, players, sound, window size, clock speed
printf 'Win\nHost\nWinny\n0\n0\n127.0.0.1\n%d\n2\n0\n0\n10\n' "$port" >"$out/host/system/config.cfg"
printf 'Lin\nClient\nLinny\n0\n0\n127.0.0.1\n%d\n0\n0\n0\n10\n' "$port" >"$out/client/system/config.cfg"

host_pid= client_pid=
cleanup() {
    [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null || true
    [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null || true
}
trap cleanup EXIT

# Waits up to $2 seconds for the extended regular expression $3 in file $1.
wait_for() {
    local file=$1 seconds=$2 pattern=$3
    for _ in $(seq $((seconds * 10))); do
        grep -qE "$pattern" "$file" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

(cd "$out/host" && exec env SDL_AUDIODRIVER=dummy wine skarvel.exe >"$out/host.log" 2>&1) &
host_pid=$!
window=
for _ in $(seq 600); do
    window=$(xdotool search --name '^Skarvel$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$host_pid" 2>/dev/null || fail "skarvel.exe ended before its window opened"
    sleep 0.1
done
[ -n "$window" ] || fail "skarvel.exe opened no window within 60 s"
# A client sends its join once, so it starts only when the host listens.
for _ in $(seq 200); do
    [ -n "$(ss -Hlun "sport = :$port")" ] && break
    sleep 0.1
done
[ -n "$(ss -Hlun "sport = :$port")" ] || fail "skarvel.exe does not listen on UDP port $port"

# The client takes RED attack (centre); once the match runs (4.5 s after the start the clock goes) it skates
# left for two seconds; it stays until the host ends the match.
row_y() { echo $((436 / 2 - 166 + 190 * ($1 & 1) + 13 * ($1 / 2) + 6)); }
cat >"$out/client/script.txt" <<EOF
limit 60000
every 250 dump
at 500 click 10 $(row_y 1)
game 6000 key down left
game 8000 key up left
EOF
(cd "$out/client" && exec "$headless" script.txt >"$out/client.log" 2>&1) &
client_pid=$!
wait_for "$out/client.log" 20 '^player 1 pos=1 ' || fail "the client never held its row on the Windows host"

# The host's player takes BLUE attack (centre) with the mouse and starts the match with S.
xdotool mousemove --window "$window" 10 "$(row_y 0)" click 1
wait_for "$out/client.log" 10 '^player 0 pos=0 ' || fail "the host's click on its row never reached the client"
# Wine hands the window the keyboard a moment after the click; S is pressed again, as a player would,
# until the match starts.
started=
for _ in 1 2 3 4 5; do
    sleep 0.5
    xdotool mousemove --window "$window" 300 300 keydown s sleep 0.2 keyup s
    wait_for "$out/client.log" 2 '^game t=' && { started=1; break; }
done
[ -n "$started" ] || fail "the match never started"
# At the end of the client's skate both players are in the host's view.
sleep 9
import -display "$DISPLAY" -window root "$out/match.png" || fail "no screenshot"
sleep 1

# The host ends the match the way a player does, and the client must hear it.
xdotool mousemove --window "$window" 300 300 key alt+F4
wait_for "$out/client.log" 15 '^end .*reason=link' || fail "the client did not see the Windows host leave"
for _ in $(seq 150); do
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$host_pid" 2>/dev/null && fail "skarvel.exe still runs 15 s after its window was closed"
wait "$host_pid" || fail "skarvel.exe exited with status $?"
host_pid=
wait "$client_pid" || true
client_pid=

# The client's skater, as the host's snapshots put it: on its spot once placed, then well left of it.
read -r start_x end_x pressed < <(awk '
    /^dump / { in_game = ($0 ~ / in_game=1 /) }
    in_game && /^player 1 / {
        split($4, x, "="); split($7, health, "="); split($8, input, "=")
        if (health[2] > 0 && start == "") start = x[2]
        if (input[2] % 2 == 1) pressed = 1
        last = x[2]
    }
    END { print (start == "" ? "none" : start), (last == "" ? "none" : last), pressed + 0 }' "$out/client.log")
echo "wine_match: port $port, client skater x from $start_x to $end_x, left key seen by the host: $pressed"
[ "$start_x" != none ] || fail "the client never saw its skater placed"
[ "$pressed" = 1 ] || fail "the host's snapshots never showed the client's left key"
awk -v a="$start_x" -v b="$end_x" 'BEGIN { exit !(b < a - 30) }' ||
    fail "the client's skater did not move left on the Windows host ($start_x to $end_x)"
echo "wine_match: passed; screenshot $out/match.png"
