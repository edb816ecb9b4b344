#!/usr/bin/env bash
# Launch pairing: the program against a bare Qt Widgets window (bench/startup/bare_window.cpp),
# LAUNCHES times each in ABBA order, in one run, on one used home (a workspace with a
# 10,000-paragraph book and the settings of a program in use, made once by bench/startup/used_home.cpp).
# For each it prints the median time from launch to the mapped window (target <= 1.2x the bare
# window) and to the first frame that paints the home's content (target <= 1.5x): both programs
# print a "first content" line at that paint when ZELVORA_FIRST_CONTENT is set.
# Usage: bash bench/startup_launch.sh [build folder]   (needs xev, xprop and dbus-daemon, and Xvfb when
# DISPLAY is unset; a server of your own in DISPLAY should not reset when its last client leaves, see below,
# and runs no window manager, whose frames would be the windows the root sees mapped)
# With TIMELINE=1 each launch also prints, to stderr, its timeline in milliseconds from the launch:
# both programs' launch marks (main, the application object, the window shown, its first exposure,
# the first paint; the program's also its library's load, the reads begun after it and its font
# worker's steps) and the program's start-up steps (the "[START]" line it logs once its first
# content is out). The marks watch the window's exposure with an event filter, so figures come
# from runs without TIMELINE.
set -euo pipefail
. "$(dirname "$0")/startup/seed_home.sh"
. "$(dirname "$0")/startup/session_bus.sh"
BUILD=${1:-build}
LAUNCHES=${LAUNCHES:-7}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PROGRAM="$ROOT/$BUILD/Zelvora"
BARE="$ROOT/$BUILD/bench/startup_bare_window"
USED_HOME="$ROOT/$BUILD/bench/startup_used_home"
cmake --build "$ROOT/$BUILD" --target Zelvora app startup_bare_window startup_used_home >/dev/null
work=$(mktemp -d)
trap 'kill ${watcher:-} ${bus:-} ${xvfb:-} 2>/dev/null || true; rm -rf "$work"' EXIT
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
session_bus "$work"
export HOME="$work/home"
# A start the measure ends before it is done leaves its temporary files with the rest.
export TMPDIR="$work/tmp"
mkdir -p "$HOME" "$TMPDIR"

# Read from the shell's own clock: a process started to read it would run beside the launch.
now_ms() { local us=${EPOCHREALTIME/./}; echo $(( us / 1000 )); }

# The maps of top-level windows, as the server reports them: one line per map, "<ms> <window>",
# stamped as it comes. Watched with one client for the whole run that sleeps until the server
# writes, where a poll of the window tree started two processes at every turn, beside the program
# it timed on a busy machine, and saw a map only at its next turn.
maps="$work/maps"
: >"$maps"
xev -root -event substructure 2>/dev/null | while IFS= read -r event; do
    [[ $event == MapNotify* ]] || continue
    stamp=${EPOCHREALTIME/./}
    IFS= read -r event || break
    window=${event#*window }
    echo "$(( stamp / 1000 )) ${window%%,*}"
done >"$maps" &
watcher=$!

# One launch: "<mapped ms> <first content ms>" from the launch, -1 for what never came. The pairs
# run in ABBA order, so that each program follows each of the two as often: what one's exit
# leaves behind weighs on both alike.
launch() {
    local title=$1; shift
    local start out pid mapped=-1 content=-1 line
    out="$work/out.$RANDOM"
    local err=/dev/null marks=
    if [ -n "${TIMELINE:-}" ]; then err="$out.err"; marks=1; fi
    start=$(now_ms)
    ZELVORA_FIRST_CONTENT=1 ZELVORA_LAUNCH_MARKS=$marks "$@" >"$out" 2>"$err" &
    pid=$!
    # The line carries its own time, and so does each map.
    until line=$(grep -m1 '^first content ' "$out" 2>/dev/null); do
        if (( $(now_ms) - start > 30000 )) || ! kill -0 "$pid" 2>/dev/null; then line=; break; fi
        sleep 0.02
    done
    # The program's window is the first one of that title mapped since the launch: a map is
    # written before its window's first paint, so it is in by now (a launch without first content
    # gets a last look).
    [ -n "$line" ] || sleep 0.2
    local at id
    while read -r at id; do
        (( at >= start )) || continue
        if xprop -id "$id" WM_NAME 2>/dev/null | grep -qF "= \"$title\""; then
            mapped=$(( at - start ))
            break
        fi
    done <"$maps"
    [ -n "$line" ] && content=$(( ${line##* } - start ))
    if [ -n "${TIMELINE:-}" ] && [ -n "$line" ]; then
        # The program logs its steps on the turn after the first content's frame, and its marks
        # a turn later; the bare window writes its marks at its first paint.
        local steps= launchMarks=
        for _ in $(seq 100); do
            launchMarks=$(grep -m1 '^launch marks: ' "$err") && { [ "$title" != Zelvora ] || steps=$(grep -m1 '^\[START\] ' "$out"); } && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.01
        done
        echo "launch $title: first content +$content ms" >&2
        # Each mark as milliseconds from the launch.
        [ -n "$launchMarks" ] && echo "  marks: $(awk -v s="$start" '{
            sub(/^launch marks: /, ""); n = split($0, m, /, /); out = ""
            for (i = 1; i <= n; i++) { k = split(m[i], w, / /); at = w[k]; sub(/ [^ ]*$/, "", m[i])
                out = out (i > 1 ? ", " : "") sprintf("%s +%.1f", m[i], at - s) }
            print out }' <<<"$launchMarks")" >&2
        # The steps count from the library's view on.
        [ -n "$steps" ] && echo "  steps: $(awk -v s="$start" '{
            sub(/^.*steps since /, ""); base = $0; sub(/:.*$/, "", base); sub(/^[0-9]+: /, "")
            n = split($0, m, /, /); out = ""
            for (i = 1; i <= n; i++) { k = split(m[i], w, / /); at = w[k]; sub(/^\+/, "", at); sub(/ [^ ]*$/, "", m[i])
                out = out (i > 1 ? ", " : "") sprintf("%s +%.1f", m[i], base - s + at) }
            print out }' <<<"$steps")" >&2
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rm -f "$out" "$out.err"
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
