#!/usr/bin/env bash
# Launch pairing: the program against a bare Qt Widgets window (bench/startup/bare_window.cpp),
# LAUNCHES times each in ABBA order, in one run, on one used home (a workspace with a
# 10,000-paragraph book and the settings of a program in use, made once by bench/startup/used_home.cpp).
# For each it prints the median time from launch to the mapped window (target <= 1.2x the bare
# window) and to the first frame that paints the home's content (target <= 1.5x): both programs
# print a "first content" line at that paint when ZELVORA_FIRST_CONTENT is set.
# Usage: bash bench/startup_launch.sh [build folder]   (needs Xvfb and xwininfo when DISPLAY is unset;
# a server of your own in DISPLAY should not reset when its last client leaves, see below)
# With TIMELINE=1 each launch of the program also prints, to stderr, its launch to the library's
# view and to first content beside its start-up steps (the "[START]" line it logs once its first
# content is out: milliseconds from the view on).
set -euo pipefail
. "$(dirname "$0")/startup/seed_home.sh"
BUILD=${1:-build}
LAUNCHES=${LAUNCHES:-7}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PROGRAM="$ROOT/$BUILD/Zelvora"
BARE="$ROOT/$BUILD/bench/startup_bare_window"
USED_HOME="$ROOT/$BUILD/bench/startup_used_home"
cmake --build "$ROOT/$BUILD" --target Zelvora app startup_bare_window startup_used_home >/dev/null
work=$(mktemp -d)
trap 'kill ${xvfb:-} 2>/dev/null || true; rm -rf "$work"' EXIT
if [ -z "${DISPLAY:-}" ]; then
    # Xvfb picks a free display itself: a guessed one may be another run's, whose clients would
    # share the server with ours. By default it resets when its last client leaves, as after each
    # launch here: it builds its screens again and runs xkbcomp for the keymap, some 20 ms of work
    # that lands on the next launch's connection, and more often on a launch after the bare
    # window's quick exit than after the program's. A desktop's server never does that between
    # two starts, so ours does not either.
    Xvfb -displayfd 3 -noreset -screen 0 1600x1000x24 3>"$work/display" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
    [ -s "$work/display" ] || { echo "startup: Xvfb did not start" >&2; exit 1; }
    export DISPLAY=:$(head -n1 "$work/display")
fi
export HOME="$work/home"
# A start the measure ends before it is done leaves its temporary files with the rest.
export TMPDIR="$work/tmp"
mkdir -p "$HOME" "$TMPDIR"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# One launch: "<mapped ms> <first content ms>" from the launch, -1 for what never came. The pairs
# run in ABBA order, so that each program follows each of the two as often: what one's exit
# leaves behind weighs on both alike.
launch() {
    local title=$1; shift
    local start out pid mapped=-1 content=-1 line
    out="$work/out.$RANDOM"
    start=$(now_ms)
    ZELVORA_FIRST_CONTENT=1 "$@" >"$out" 2>/dev/null &
    pid=$!
    # The top-level window is the one of that title with a class; Qt keeps other windows of the
    # same name that are never mapped.
    local id=
    while (( $(now_ms) - start <= 30000 )) && kill -0 "$pid" 2>/dev/null; do
        [ -n "$id" ] || id=$(xwininfo -root -tree 2>/dev/null | awk -v t="\"$title\": (\"" 'index($0, t) { print $1; exit }')
        if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q IsViewable; then
            mapped=$(( $(now_ms) - start ))
            break
        fi
    done
    # The line carries its own time, so how often it is looked for does not matter.
    until line=$(grep -m1 '^first content ' "$out"); do
        if (( $(now_ms) - start > 30000 )) || ! kill -0 "$pid" 2>/dev/null; then line=; break; fi
        sleep 0.02
    done
    [ -n "$line" ] && content=$(( ${line##* } - start ))
    if [ -n "${TIMELINE:-}" ] && [ "$title" = Zelvora ] && [ -n "$line" ]; then
        # Logged on the turn after the first content's frame.
        local steps=
        for _ in $(seq 100); do
            steps=$(grep -m1 '^\[START\] ' "$out") && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.01
        done
        local view=${steps#*steps since }
        view=${view%%:*}
        [[ $view =~ ^[0-9]+$ ]] && view="+$(( view - start ))" || view=?
        echo "launch: view $view ms, first content +$content ms; ${steps:-no start-up steps}" >&2
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rm -f "$out"
    echo "$mapped $content"
}

seed_home "$PROGRAM" "$USED_HOME" "$work/seed.log"
# One start that finds the book and settings new, like the user's next start after a change; and
# one of the bare window, so that neither program's first timed launch is its first of the run.
launch Zelvora "$PROGRAM" >/dev/null
launch BareWindow "$BARE" >/dev/null

# Of the launches whose event came: a -1 sorted in would count as the fastest launch of all. The
# lists below still show each miss.
median() { awk '$1 >= 0' | sort -n | awk '{a[NR]=$1} END {print NR ? a[int((NR + 1) / 2)] : -1}'; }
ratio() { awk -v o="$1" -v b="$2" 'BEGIN { printf "%.2f", o / b }'; }
om=(); oc=(); bm=(); bc=()
program() { read -r m c < <(launch Zelvora "$PROGRAM"); om+=("$m"); oc+=("$c"); }
bare() { read -r m c < <(launch BareWindow "$BARE"); bm+=("$m"); bc+=("$c"); }
for i in $(seq "$LAUNCHES"); do
    if (( i % 2 )); then program; bare; else bare; program; fi
done
o=$(printf '%s\n' "${om[@]}" | median)
b=$(printf '%s\n' "${bm[@]}" | median)
echo "startup mapped window: Zelvora ${o} ms (${om[*]}), bare window ${b} ms (${bm[*]}), ratio $(ratio "$o" "$b") (target <= 1.2)"
o=$(printf '%s\n' "${oc[@]}" | median)
b=$(printf '%s\n' "${bc[@]}" | median)
echo "startup first content: Zelvora ${o} ms (${oc[*]}), bare window ${b} ms (${bc[*]}), ratio $(ratio "$o" "$b") (target <= 1.5)"
