#!/usr/bin/env bash
# Launch pairing: the program against a bare Qt Widgets window (bench/startup/bare_window.cpp),
# alternately, LAUNCHES times each, in one run, on one used home. Prints each program's median
# time from launch to its mapped window and the ratio (target <= 1.3).
# Usage: bash bench/startup_launch.sh [build folder]   (needs Xvfb and xwininfo when DISPLAY is unset)
set -euo pipefail
BUILD=${1:-build}
LAUNCHES=${LAUNCHES:-7}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PROGRAM="$ROOT/$BUILD/Zelvora"
BARE="$ROOT/$BUILD/bench/startup_bare_window"
[ -x "$BARE" ] || cmake --build "$ROOT/$BUILD" --target startup_bare_window >/dev/null
work=$(mktemp -d)
trap 'kill ${xvfb:-} 2>/dev/null || true; rm -rf "$work"' EXIT
if [ -z "${DISPLAY:-}" ]; then
    export DISPLAY=:$((90 + RANDOM % 100))
    Xvfb "$DISPLAY" -screen 0 1600x1000x24 >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.05; done
fi
export HOME="$work/home"
mkdir -p "$HOME"

# Milliseconds from launch until a viewable window of that title exists.
mapped_ms() {
    local title=$1; shift
    local start now pid
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 &
    pid=$!
    until xwininfo -name "$title" 2>/dev/null | grep -q IsViewable; do
        now=$(date +%s%N)
        if (( (now - start) / 1000000 > 30000 )) || ! kill -0 "$pid" 2>/dev/null; then echo -1; kill "$pid" 2>/dev/null; return; fi
    done
    now=$(date +%s%N)
    echo $(( (now - start) / 1000000 ))
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# A used home: the first start seeds it; later starts find it made.
mapped_ms Zelvora "$PROGRAM" >/dev/null
sleep 1

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
ours=(); bare=()
for _ in $(seq "$LAUNCHES"); do
    ours+=("$(mapped_ms Zelvora "$PROGRAM")")
    bare+=("$(mapped_ms BareWindow "$BARE")")
done
o=$(printf '%s\n' "${ours[@]}" | median)
b=$(printf '%s\n' "${bare[@]}" | median)
echo "startup mapped window: Zelvora ${o} ms (${ours[*]}), bare window ${b} ms (${bare[*]}), ratio $(awk -v o="$o" -v b="$b" 'BEGIN { printf "%.2f", o / b }') (target <= 1.3)"
