#!/usr/bin/env bash
# Instructions from launch to the first content frame, the program beside the bare window, under
# callgrind: a count that the machine's load does not change, for each start-up step measured.
# The home is made as bench/startup_launch.sh makes it (a seeding start, then the used home), and
# kept in HOME_DIR when that is given, so later runs reuse it. Each profile is left in the work
# folder (printed) for callgrind_annotate. The host loads the application library as it does
# outside valgrind (deep-bound): valgrind's preloads are no reason to bind it the usual way.
# Usage: bash bench/startup_callgrind.sh [build folder]   (needs valgrind and dbus-daemon, Xvfb when DISPLAY is unset)
set -euo pipefail
. "$(dirname "$0")/startup/seed_home.sh"
. "$(dirname "$0")/startup/session_bus.sh"
BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PROGRAM="$ROOT/$BUILD/Zelvora"
BARE="$ROOT/$BUILD/bench/startup_bare_window"
USED_HOME="$ROOT/$BUILD/bench/startup_used_home"
cmake --build "$ROOT/$BUILD" --target Zelvora app startup_bare_window startup_used_home >/dev/null
work=${OUT_DIR:-$(mktemp -d)}
mkdir -p "$work"
trap 'kill ${bus:-} ${xvfb:-} 2>/dev/null || true' EXIT
if [ -z "${DISPLAY:-}" ]; then
    export DISPLAY=:$((90 + RANDOM % 100))
    Xvfb "$DISPLAY" -screen 0 1600x1000x24 >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.05; done
fi
# On the session bus the launches run on, bench/startup_launch.sh's.
session_bus "$work"
export HOME=${HOME_DIR:-$work/home}
# A start that ends as a user's does, as bench/startup_launch.sh ends each of its starts: asked to
# quit once its first content is out, so that it writes back what it keeps for the next start (the
# preferences' journal folded into their file). A start cut short at its first content, as the
# profiled one below is, leaves that work to the next start, which a user's next start never meets.
start_and_quit() {
    local out="$work/quit.out" pid
    ZELVORA_FIRST_CONTENT=1 "$PROGRAM" >"$out" 2>/dev/null &
    pid=$!
    for _ in $(seq 1200); do
        grep -q '^first content ' "$out" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
if [ ! -f "$HOME/.startup-used-home" ]; then
    mkdir -p "$HOME"
    seed_home "$PROGRAM" "$USED_HOME" "$work/seed.log"
    # One start that finds the book and settings new, as the user's next start after a change.
    start_and_quit
    touch "$HOME/.startup-used-home"
fi
# And one right before the profile, whose start a kept home's last profile cut short.
start_and_quit

profile() {
    local name=$1; shift
    ZELVORA_FIRST_CONTENT=exit valgrind --tool=callgrind --callgrind-out-file="$work/$name.out" "$@" \
        >/dev/null 2>"$work/$name.log" || true
    awk '/^summary:|^totals:/ { print $2; exit }' "$work/$name.out"
}
ours=$(profile zelvora "$PROGRAM")
bare=$(profile bare "$BARE")
awk -v o="$ours" -v b="$bare" 'BEGIN { printf "startup instructions to first content: Zelvora %.1f M, bare window %.1f M, ratio %.2f\n", o / 1e6, b / 1e6, o / b }'
echo "profiles: $work/zelvora.out $work/bare.out"
