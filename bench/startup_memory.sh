#!/usr/bin/env bash
# Resident memory of the program on the used home that bench/startup_launch.sh launches on, beside a
# bare Qt Widgets window (bench/startup/bare_window.cpp) in the same run: on the home screen once
# its first content is out and the start's deferred work has settled (target <= 110 MB), and with
# the 10,000-paragraph book open (target <= 130 MB). The book is opened as a user does, by clicks
# sent through XTest: the library tile of the side menu, the inbox folder, the book. Each figure is
# VmRSS once it has stayed the same for a second; the largest holders (per mapped file, the heap and
# anonymous memory, from /proc/PID/smaps) are listed after each.
# Usage: bash bench/startup_memory.sh [build folder]   (needs Xvfb, xwininfo, python3, libXtst and dbus-daemon)
set -euo pipefail
. "$(dirname "$0")/startup/seed_home.sh"
. "$(dirname "$0")/startup/session_bus.sh"
BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PROGRAM="$ROOT/$BUILD/Zelvora"
BARE="$ROOT/$BUILD/bench/startup_bare_window"
USED_HOME="$ROOT/$BUILD/bench/startup_used_home"
HOLDERS=${HOLDERS:-12}
cmake --build "$ROOT/$BUILD" --target Zelvora app startup_bare_window startup_used_home >/dev/null
work=$(mktemp -d)
trap 'kill ${pid:-} ${bus:-} ${xvfb:-} 2>/dev/null || true; rm -rf "$work"' EXIT
if [ -z "${DISPLAY:-}" ]; then
    # The program centres its 1280x820 window on this screen; the clicks below are relative to it.
    # Xvfb picks a free display itself: a guessed one may be another run's.
    Xvfb -displayfd 3 -screen 0 1600x1000x24 3>"$work/display" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
    [ -s "$work/display" ] || { echo "memory: Xvfb did not start" >&2; exit 1; }
    export DISPLAY=:$(head -n1 "$work/display")
fi
# On the session bus the launches run on, bench/startup_launch.sh's.
session_bus "$work"
export HOME="$work/home"
# A start the measure ends before it is done leaves its temporary files with the rest.
export TMPDIR="$work/tmp"
mkdir -p "$HOME" "$TMPDIR"

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# Waits until the resident size has stayed the same for a second (at most 30 s) and prints it.
settled_kb() {
    local p=$1 last=-1 same=0 now
    for _ in $(seq 300); do
        now=$(rss_kb "$p")
        if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; last=$now; fi
        [ $same -ge 10 ] && break
        sleep 0.1
    done
    echo "$last"
}

holders() {
    awk '/^[0-9a-f]+-[0-9a-f]+ / { name = $6; if (name == "") name = "[anonymous]" }
         /^Rss:/ { rss[name] += $2 }
         END { for (n in rss) printf "%8.1f MB  %s\n", rss[n] / 1024, n }' "/proc/$1/smaps" |
        sort -rn | head -n "$HOLDERS"
}

mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

window_origin() {
    local id
    id=$(xwininfo -root -tree | awk -v t="\"$1\": (\"" 'index($0, t) { print $1; exit }')
    xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }'
}

click() {
    python3 - "$1" "$2" <<'EOF'
import ctypes, sys, time
x = ctypes.cdll.LoadLibrary("libX11.so.6")
t = ctypes.cdll.LoadLibrary("libXtst.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XFlush.argtypes = [ctypes.c_void_p]
t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
d = x.XOpenDisplay(None)
t.XTestFakeMotionEvent(d, -1, int(sys.argv[1]), int(sys.argv[2]), 0)
x.XFlush(d)
time.sleep(0.2)
for down in (1, 0):
    t.XTestFakeButtonEvent(d, 1, down, 0)
    x.XFlush(d)
    time.sleep(0.1)
EOF
}

seed_home "$PROGRAM" "$USED_HOME" "$work/seed.log"
# One start that finds the book and settings new, like the user's next start after a change.
ZELVORA_FIRST_CONTENT=exit timeout 60 "$PROGRAM" >/dev/null 2>&1 || true

"$BARE" >/dev/null 2>&1 &
pid=$!
sleep 1
bare=$(settled_kb "$pid")
kill "$pid"; wait "$pid" 2>/dev/null || true

ZELVORA_FIRST_CONTENT=1 "$PROGRAM" >"$work/out" 2>/dev/null &
pid=$!
until grep -q '^first content ' "$work/out"; do kill -0 "$pid" || { echo "memory: the program ended" >&2; exit 1; }; sleep 0.1; done
home=$(settled_kb "$pid")
echo "memory home screen: Zelvora $(mb "$home") MB, bare window $(mb "$bare") MB (target <= 110 MB)"
holders "$pid"

read -r wx wy < <(window_origin Zelvora)
click $((wx + 126)) $((wy + 730)) # the library, at the foot of the side menu
sleep 2
click $((wx + 360)) $((wy + 496)) # its inbox folder, which holds the imported book
sleep 2
click $((wx + 360)) $((wy + 302)) # "The Long Book"
sleep 2
book=$(settled_kb "$pid")
# The reader lays out thousands of paragraphs; a figure near the home's means a click missed.
[ $((book - home)) -ge 4096 ] || echo "memory: the book seems not to have opened (the window's layout changed?)" >&2
echo "memory 10,000-paragraph book open: Zelvora $(mb "$book") MB, bare window $(mb "$bare") MB (target <= 130 MB)"
holders "$pid"
