#!/usr/bin/env bash
# Runs every benchmark program in a folder (default build/bench) with three repetitions (a
# gesture's benchmark whose repetition holds three gestures or more, once), all of them even when one fails, on one Xvfb display with Mesa's software GL, and prints one table of
# medians: figure, floor, ratio, target, and a mark on each figure over its target. The floor and
# targets come from the benchmarks' labels (docs/testing.md, "Benchmarks"). It prints the load at
# start and end and each program's run time. It exits non-zero only when a program fails (crashes,
# outlives BENCH_TIMEOUT, leaves files behind) or a benchmark reports an error, never for a missed
# target.
#   BENCH_REPETITIONS (default 3)  BENCH_FILTER (a program name pattern, default all)
#   BENCH_ARGS (more options for every program)  BENCH_TIMEOUT (seconds per program, default 600)
#   BENCH_MIN_TIME (seconds a benchmark without its own runs each repetition, default 0.1)
#   BENCH_JOBS (programs that neither paint nor hold a figure to a time limit run this many side by
#   side, default a quarter of the cores, rounded; 1 runs every program alone)
#   BENCH_SOURCES (the folder of the programs' sources, read to tell which must run alone)
#   BENCH_HEAVY_WRITES (bytes: a part that wrote as many in its last run runs alone, default 2 GiB,
#   when it wrote them at BENCH_HEAVY_RATE bytes a second or more, default 64 MiB)
# Each program's run time goes to .run-times in the folder; the next run starts the side-by-side
# programs longest first from it, so that no long one starts last and runs on alone. Which of a
# program's benchmarks painted or held a figure to a time limit goes to .run-split: the next run
# runs only those alone, and the program's others side by side (--benchmark_filter). The bytes
# each part wrote go to .run-writes: one that wrote gigabytes runs alone next time.
set -u
dir="${1:-build/bench}"
# Where each program's source is read to tell whether it must run alone (below).
sources="${BENCH_SOURCES:-$(cd "$(dirname "$0")/.." && pwd)/bench}"
cores=$(nproc 2>/dev/null || echo 4)
# Rounded, not cut: 11 cores run 3, not 2; 2 cores run every program alone.
jobs="${BENCH_JOBS:-$(( (cores + 2) / 4 > 1 ? (cores + 2) / 4 : 1 ))}"
reps="${BENCH_REPETITIONS:-3}"
filter="${BENCH_FILTER:-*}"
limit="${BENCH_TIMEOUT:-600}"
# A figure of a few ms needs no half second of iterations for a steady mean; one that sets its own
# (->MinTime, ->Iterations) keeps it.
min_time="${BENCH_MIN_TIME:-0.1}"
out="$(mktemp -d)"
xvfb_pid=""
pids=()
# Programs stopped half-way (Ctrl-C) stop, and their folders go too.
stray_temps() {
    local f
    [ "${#pids[@]}" -gt 0 ] && kill "${pids[@]}" 2>/dev/null
    for f in "$out"/*.tmpdir; do [ -f "$f" ] && rm -rf "$(cat "$f")"; done
}
finish() {
    stray_temps
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$out"
}
trap finish EXIT

# Every program runs on one X server of its own with Mesa's software GL, as a desktop without a
# strong GPU has it: frames are painted through a real window system and GL contexts exist.
# Programs that draw nothing lose nothing by it.
if ! command -v Xvfb >/dev/null; then
    echo "Xvfb is needed: frames are measured on an X server with Mesa's software GL" >&2
    exit 1
fi
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$out/display" 2>"$out/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$out/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
if [ ! -s "$out/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$out/xvfb.log" >&2
    exit 1
fi
DISPLAY=":$(tr -dc 0-9 <"$out/display")"
export DISPLAY
export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
# The session's runtime folder, as a desktop has one: without it Qt makes one in the temporary
# folder of whichever process asks first (a peer a benchmark starts), and it stays.
XDG_RUNTIME_DIR="$out/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"

# What a program leaves behind: its own temporary folder (TMPDIR) not emptied, or folders named
# after it in /tmp, where Qt puts a temporary folder given no path of its own.
kb() { du -sk "$@" 2>/dev/null | awk '{s += $1} END {print s + 0}'; }
leftovers() { # program, its TMPDIR, a stamp made before it started
    local left=()
    if [ -n "$(ls -A "$2")" ]; then
        left+=("$2 ($(kb "$2") KB):")
        while IFS= read -r f; do left+=("  $f"); done < <(find "$2" -mindepth 1 -maxdepth 4 | head -n 8)
    fi
    while IFS= read -r -d '' f; do
        left+=("$f ($(kb "$f") KB)")
    done < <(find /tmp -maxdepth 1 -name "$1*" -user "$(id -u)" -newer "$3" -print0 2>/dev/null)
    [ "${#left[@]}" -gt 0 ] && printf '%s\n' "${left[@]}"
}

# A program runs alone when it paints (shows, repaints, grabs or renders a widget) or holds a
# figure to a limit in milliseconds (a frame, a wait): those are absolute times a neighbour would
# lengthen. The others hold figures to a floor of their own program, timed under the same load.
# A program that paints but holds every figure to a floor of its own that paints as much says so
# in its source with the line "make bench: side by side": a neighbour lengthens figure and floor
# alike. A limit in ms keeps it alone all the same. One whose source is not found runs alone.
alone() {
    local src="$sources/$1.cpp"
    [ -f "$src" ] || return 0
    # The whole file as one line (-z): a call may span lines. A fourth argument of setTarget that
    # is not 0 is a limit in ms; so is one written in a label ("ui_stall_ms <= 50",
    # "target=floor+50ms") or a counter ("budget_ms", "path_limits_ms").
    grep -qzE 'setTimeTarget|longestGap|setTarget\([^,;]*,[^,;]*,[^,;]*,[[:space:]]*([^0[:space:]]|0\.?[0-9]*[1-9])|board_bench_support|tile_bench_support|journey_bench_floor' "$src" &&
        return 0
    grep -qE 'ms[[:space:]]*<=|budget_ms|limits?_ms|target[=:][^"]*[0-9] ?ms' "$src" && return 0
    grep -qE '\bmake bench: side by side\b' "$src" && return 1
    grep -qzE 'show\(\)|showMaximized|showNormal|repaint\(|grab\(|render\(|qWaitForWindowExposed' "$src"
}

# Which benchmarks of a program may run beside other programs, from what its last run showed
# (.run-split, a line per benchmark: program, a digest of its source, "free" or "alone", the name
# as the program prints it). A benchmark runs alone when it painted (the programs say so in the
# file ZELVORA_BENCH_PAINTED names), held a figure to a time limit (in its label: "target=16ms",
# "target=floor+50ms", "ui_stall_ms <= 50"; in a counter: "budget_ms", "path_limits_ms"), times
# or counts frames (its name or label says "frame": one drawn off screen sends no paint event;
# "frame_drop_count"), reported an error, or is the floor of one such
# or measured against one: a figure and its floors always run in the same minutes. A time only
# reported ("worst_ui_gap_ms" beside the gap of its floor) holds no limit. A program whose source
# changed since runs as the sources alone tell.
#   splits plan SOURCES RECORD... -- PROGRAM...: "PROGRAM<tab>REGEX" of the free ones ("*" when all
#   are), by the first record that knows the program as its source is now
#   splits record RECORD SOURCES OUT PROGRAM[@PART]...: the record of these runs, old lines kept
splits() {
    python3 - "$@" <<'PY'
import hashlib, json, os, re, sys

LIMIT_LABEL = re.compile(r"[0-9]\s*ms\b|ms\s*<=|<=\s*[0-9]")
LIMIT_COUNTER = re.compile(r"budget|limit|frame|drop", re.I)
# A frame drawn off screen (into an image, a GL framebuffer) sends no paint event: its name says.
FRAME = re.compile(r"frame", re.I)
TIMERS = re.compile(r"(?:^|\s)bound=timers(?:\s|$)")
FIELDS = {"name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
          "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit", "label",
          "aggregate_name", "aggregate_unit", "error_occurred", "error_message"}

def key(name):
    return re.sub(r"(/(real_time|process_time|manual_time|[a-z_]+:[^/]*))+$", "", name)

# Headers nearly every program includes: a change there would make every program run whole.
SHARED = {"bench_support.h", "frame_recorder.h"}

def digest(sources, program):
    """Of the program's source and the headers of its folder that it includes, but the shared ones."""
    h, seen, todo = hashlib.sha1(), set(), [program + ".cpp"]
    while todo:
        name = todo.pop(0)
        if name in seen or name in SHARED:
            continue
        seen.add(name)
        try:
            with open(os.path.join(sources, name), "rb") as f:
                text = f.read()
        except OSError:
            if name.endswith(".cpp"):
                return "-"
            continue
        h.update(name.encode() + b"\0" + text)
        todo += sorted(n.decode() for n in set(re.findall(rb'#include "([^"/]+)"', text)))
    return h.hexdigest()[:16]

def read_record(path):
    lines = {}
    try:
        with open(path) as f:
            for line in f:
                parts = line.rstrip("\n").split("\t")
                if len(parts) == 4 and parts[2] in ("free", "alone", "gesture"):
                    lines.setdefault(parts[0], []).append(parts)
    except OSError:
        pass
    return lines

def ere(name):
    return re.sub(r"([.\[\]()*+?{}|^$\\])", r"\\\1", name)

def plan(sources, records, programs):
    """A line per program the records know: its name, then the filter of its part that runs side by
    side, of its gestures (alone, one repetition) and of its other benchmarks (alone), each "" for
    none, "*" for all, else a filter for --benchmark_filter; fields apart by the unit separator, as
    a filter may hold any other character."""
    found = [read_record(r) for r in records]
    names = lambda ls: "^(" + "|".join(ere(n) for n in ls) + ")$"
    for program in programs:
        d = digest(sources, program)
        mine = next((r[program] for r in found if r.get(program) and all(l[1] == d for l in r[program])), [])
        if not mine:
            continue
        free = [l[3] for l in mine if l[2] == "free"]
        gestures = [l[3] for l in mine if l[2] == "gesture"]
        parts = []
        for chosen in (free, gestures):
            parts.append("" if not chosen else "*" if len(chosen) == len(mine) else names(chosen))
        rest = len(mine) - len(free) - len(gestures)
        parts.append("" if not rest else "*" if rest == len(mine) else "-" + names(free + gestures))
        print("\x1f".join([program] + parts))

def classify(runs, painted, side_by_side, before=()):
    """The names of a program's benchmarks that must run alone, and all its names. One that had to
    before (`before`, of the same source) still must: a label that differs between repetitions is
    in no aggregate, and a paint may come in one run and not the next."""
    names, labels, alone, gestures = set(), {}, set(), set()
    for b in runs:
        name = b.get("run_name", b.get("name", ""))
        names.add(name)
        label = b.get("label", "") or ""
        if label:
            labels[name] = label
        # A figure that is the sum of the timeouts it waits out ("bound=timers" in its label) holds
        # its limit beside neighbours: they delay a timer's wake-up by a millisecond, not a second.
        timers = TIMERS.search(label) is not None
        if b.get("error_occurred") or FRAME.search(name + " " + label) or (LIMIT_LABEL.search(label) and not timers):
            alone.add(name)
        if not timers and any(LIMIT_COUNTER.search(k) for k in b if k not in FIELDS):
            alone.add(name)
        # Its frames in three whole gestures or more: one repetition holds the median of them.
        if isinstance(b.get("gestures"), (int, float)) and b["gestures"] >= 3:
            gestures.add(name)
    if painted is None:
        return set(names), names, gestures
    alone |= names & set(before)
    if not side_by_side:
        alone |= names & painted
    # A figure and its floors go together, whichever of them must run alone.
    by_key = {}
    for n in names:
        by_key.setdefault(key(n), set()).add(n)
    edges = {n: set() for n in names}
    for n, label in labels.items():
        floor = re.search(r"(?:^|\s)floor=(\S+)", label)
        for f in (floor.group(1).split(",") if floor else []):
            for m in by_key.get(key(f), ()):
                edges[n].add(m)
                edges[m].add(n)
    todo = list(alone)
    while todo:
        for m in edges.get(todo.pop(), ()):
            if m not in alone:
                alone.add(m)
                todo.append(m)
    return alone, names, gestures & alone

def record(path, sources, out, units):
    lines = read_record(path)
    shipped = read_record(os.path.join(sources, "run_split.tsv"))
    parts = {}
    for unit in units:
        parts.setdefault(unit.split("@")[0], []).append(unit)
    for program, mine in parts.items():
        d = digest(sources, program)
        before = [l[3] for l in lines.pop(program, []) + shipped.get(program, []) if l[1] == d and l[2] != "free"]
        runs, painted, known = [], set(), True
        for unit in mine:
            try:
                with open(os.path.join(out, unit + ".json")) as f:
                    runs += json.load(f).get("benchmarks", [])
                with open(os.path.join(out, unit + ".painted")) as f:
                    painted |= {l.strip() for l in f if l.strip()}
            except (OSError, ValueError):
                known = False
        if os.path.exists(os.path.join(out, program + ".failed")) or not runs:
            continue
        try:
            with open(os.path.join(sources, program + ".cpp"), errors="replace") as f:
                side_by_side = re.search(r"\bmake bench: side by side\b", f.read()) is not None
        except OSError:
            side_by_side = False
        alone, names, gestures = classify(runs, painted if known else None, side_by_side, before)
        lines[program] = [[program, d, "gesture" if n in gestures else "alone" if n in alone else "free", n]
                          for n in sorted(names)]
    with open(path + ".new", "w") as f:
        for program in sorted(lines):
            for l in lines[program]:
                f.write("\t".join(l) + "\n")
    os.replace(path + ".new", path)

if sys.argv[1] == "plan":
    at = sys.argv.index("--")
    plan(sys.argv[2], sys.argv[3:at], sys.argv[at + 1:])
else:
    record(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
PY
}

# One program, or the part of it a filter names, with a temporary folder of its own; what it did
# goes to files under $out named after the part ("bench_x@free": the benchmarks of bench_x that
# run side by side), since it may run in a subshell beside others.
run_one() { # path, part, filter or ""
    local b="$1" part="$2" name="${2%@*}" filter="$3" t0 rc took why residue tmp1 runs="${part_reps[$2]:-$reps}"
    local args=()
    [ -n "$filter" ] && args+=("--benchmark_filter=$filter")
    # Short: servers a benchmark starts put their sockets below it, and a socket's path has a
    # limit of about a hundred bytes.
    tmp1="$(mktemp -d /tmp/zb.XXXXXX)"
    echo "$tmp1" >"$out/$part.tmpdir"
    touch "$out/$part.stamp"
    t0=$(date +%s)
    # shellcheck disable=SC2086
    # In a subshell of its own, whose count of bytes written then holds the program's and no
    # neighbour's: a child's counts go to the parent that reaps it.
    (
        TMPDIR="$tmp1" ZELVORA_BENCH_PAINTED="$out/$part.painted" timeout -k 30 "$limit" "$b" \
            --benchmark_repetitions="$runs" --benchmark_min_time="$min_time" --benchmark_report_aggregates_only=true \
            --benchmark_out="$out/$part.json" --benchmark_out_format=json "${args[@]+"${args[@]}"}" ${BENCH_ARGS:-} \
            >"$out/$part.log" 2>&1
        rc=$?
        sed -n 's/^write_bytes: *//p' "/proc/$BASHPID/io" >"$out/$part.wrote" 2>/dev/null
        exit "$rc"
    )
    rc=$?
    took=$(($(date +%s) - t0))
    printf '%5d s  %s\n' "$took" "$part" >"$out/$part.took"
    {
        if [ "$rc" -ne 0 ]; then
            case "$rc" in
                124|137) why="did not end within $limit s" ;;
                *) why="exit status $rc$( [ "$rc" -gt 128 ] && echo " (signal $((rc - 128)))")" ;;
            esac
            echo "$name" >"$out/$name.failed"
            echo "$part: $why"
            tail -n 20 "$out/$part.log"
        fi
        residue="$(leftovers "$name" "$tmp1" "$out/$part.stamp")"
        if [ -n "$residue" ]; then
            echo "$name" >"$out/$name.leaky"
            echo "$part left behind:"
            echo "$residue"
        fi
    } >"$out/$part.report" 2>&1
    rm -rf "$tmp1"
    rm -f "$out/$part.tmpdir"
}

echo "start: $(uptime)" >&2
home_before=$(kb "$HOME")
begun=$(date +%s)
ran=0
failed=()
leaky=()
times=()
painting=()
quiet=()
# Each part's program and filter; a part named after its program alone runs what the filter
# leaves (all of it without one).
declare -A part_path=() part_filter=() part_quiet=() part_reps=()
programs=()
for b in "$dir"/bench_*; do
    [ -f "$b" ] && [ -x "$b" ] || continue
    name="${b##*/}"
    # shellcheck disable=SC2053
    [[ "$name" == $filter ]] || continue
    ran=$((ran + 1))
    programs+=("$name")
    part_path["$name"]="$b"
    part_filter["$name"]=""
    if [ "$jobs" -gt 1 ] && ! alone "$name"; then
        quiet+=("$name")
        part_quiet["$name"]=1
    else
        painting+=("$name")
    fi
done
if [ "$ran" -eq 0 ]; then
    echo "no benchmark programs in $dir" >&2
    exit 1
fi
# A program runs alone only the benchmarks that must, by its last run (or, in a new build folder,
# by the record kept beside the sources, bench/run_split.tsv: a copy of a .run-split); its others
# run side by side. One held to its floors alone by its source that holds a figure to a limit by
# its run runs that alone too. Not with options of the run's own (BENCH_ARGS may filter too).
split_record="$dir/.run-split"
split=0
if [ "$jobs" -gt 1 ] && [ -z "${BENCH_ARGS:-}" ]; then
    declare -A free_of=() gestures_of=() rest_of=()
    while IFS=$'\x1f' read -r name free gestures rest; do
        free_of["$name"]="$free"
        gestures_of["$name"]="$gestures"
        rest_of["$name"]="$rest"
    done < <(splits plan "$sources" "$split_record" "$sources/run_split.tsv" -- "${programs[@]}")
    kept=()
    side=()
    for name in "${quiet[@]+"${quiet[@]}"}" "${painting[@]+"${painting[@]}"}"; do
        if [ -z "${free_of[$name]+known}" ]; then
            if [ -n "${part_quiet[$name]:-}" ]; then side+=("$name"); else kept+=("$name"); fi
            continue
        fi
        free="${free_of[$name]}" gestures="${gestures_of[$name]}" rest="${rest_of[$name]}"
        if [ "$free" = "*" ]; then
            side+=("$name")
            continue
        fi
        if [ -n "$free" ]; then
            part_path["$name@free"]="${part_path[$name]}"
            part_filter["$name@free"]="$free"
            side+=("$name@free")
            split=$((split + 1))
        fi
        if [ -n "$rest" ]; then
            [ "$rest" = "*" ] || part_filter["$name"]="$rest"
            kept+=("$name")
        fi
        # A gesture's repetition already holds three whole gestures or more, and its figure is the
        # median of their worst frames: a second and third repetition would only make the run
        # longer. It runs right after the program's other alone benchmarks, beside no neighbour,
        # as the floors it is held to do.
        if [ -n "$gestures" ]; then
            part_path["$name@gestures"]="${part_path[$name]}"
            part_filter["$name@gestures"]="$gestures"
            [ "$gestures" = "*" ] && part_filter["$name@gestures"]=""
            part_reps["$name@gestures"]=1
            kept+=("$name@gestures")
        fi
    done
    quiet=("${side[@]+"${side[@]}"}")
    painting=("${kept[@]+"${kept[@]}"}")
fi
# Longest first by the last run's times; a part not timed yet counts as the longest.
record="$dir/.run-times"
declare -A last_took=()
if [ -f "$record" ]; then
    while read -r secs name; do
        [[ "$secs" =~ ^[0-9]+$ ]] && last_took["$name"]=$secs
    done <"$record"
fi
if [ "${#quiet[@]}" -gt 1 ]; then
    sorted=()
    while IFS= read -r line; do sorted+=("${line#* }"); done < <(
        for part in "${quiet[@]}"; do echo "${last_took[$part]:-999999} $part"; done | sort -s -k1,1nr)
    quiet=("${sorted[@]}")
fi
# A part that wrote gigabytes in its last run, and fast, runs alone: beside it, a neighbour's fsync,
# a QSaveFile commit or an SQLite commit waits behind the disk's queue, and a figure and its floor
# that both sync swing tenfold by which of them met the flood. As many bytes spread over minutes
# (a commit per step, a copy now and then) are a tenth of what the disk takes and flood nothing.
# A part with no time of its last run counts as fast.
writes="$dir/.run-writes"
heavy="${BENCH_HEAVY_WRITES:-2147483648}"
heavy_rate="${BENCH_HEAVY_RATE:-67108864}"
declare -A last_wrote=()
if [ -f "$writes" ]; then
    while read -r bytes name; do
        [[ "$bytes" =~ ^[0-9]+$ ]] && last_wrote["$name"]=$bytes
    done <"$writes"
fi
side=()
for part in "${quiet[@]+"${quiet[@]}"}"; do
    wrote="${last_wrote[$part]:-0}"
    if [ "$wrote" -ge "$heavy" ] && { [ -z "${last_took[$part]:-}" ] ||
        [ "$((wrote / (last_took[$part] > 0 ? last_took[$part] : 1)))" -ge "$heavy_rate" ]; }; then
        painting+=("$part")
    else
        side+=("$part")
    fi
done
quiet=("${side[@]+"${side[@]}"}")
echo "${#quiet[@]} programs side by side ($jobs at a time), then ${#painting[@]} one at a time and alone$(
    [ "$split" -gt 0 ] && echo "; $split of them run alone only what paints or has a time limit")" >&2
# First those held to floors alone, side by side; then each of the others with no program of
# this script beside it.
# The X server is a child too: waits name the programs' own.
pids=()
for part in "${quiet[@]+"${quiet[@]}"}"; do
    while [ "${#pids[@]}" -ge "$jobs" ]; do
        wait -n "${pids[@]}"
        alive=()
        for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive+=("$p"); done
        pids=("${alive[@]+"${alive[@]}"}")
    done
    echo "== $part" >&2
    run_one "${part_path[$part]}" "$part" "${part_filter[$part]}" &
    pids+=("$!")
done
[ "${#pids[@]}" -gt 0 ] && wait "${pids[@]}"
# What a part left to write back goes to the disk before the next alone part starts: an SQLite
# commit there would otherwise wait behind gigabytes of someone else's pages.
sync
for part in "${painting[@]+"${painting[@]}"}"; do
    echo "== $part" >&2
    run_one "${part_path[$part]}" "$part" "${part_filter[$part]}"
    [ "$(cat "$out/$part.wrote" 2>/dev/null || echo 0)" -ge 1073741824 ] 2>/dev/null && sync
done
for part in "${quiet[@]+"${quiet[@]}"}" "${painting[@]+"${painting[@]}"}"; do
    [ -s "$out/$part.report" ] && cat "$out/$part.report" >&2
    [ -f "$out/$part.took" ] && times+=("$(cat "$out/$part.took")")
done
for name in "${programs[@]}"; do
    [ -f "$out/$name.failed" ] && failed+=("$name")
    [ -f "$out/$name.leaky" ] && leaky+=("$name")
done
# The times of this run, with the last known one of each part it did not run, and which
# benchmarks must run alone. A run given options of its own (BENCH_ARGS: a filter, fewer runs)
# times less than the programs take, and may not run every benchmark.
if [ -z "${BENCH_ARGS:-}" ]; then
    for t in "${times[@]+"${times[@]}"}"; do
        read -r secs _ name <<<"$t"
        last_took["$name"]=$secs
    done
    {
        for name in "${!last_took[@]}"; do echo "${last_took[$name]} $name"; done | sort -k2 >"$record.new" &&
            mv -f "$record.new" "$record"
        rm -f "$record.new"
        for part in "${quiet[@]+"${quiet[@]}"}" "${painting[@]+"${painting[@]}"}"; do
            bytes="$(cat "$out/$part.wrote" 2>/dev/null)"
            [[ "$bytes" =~ ^[0-9]+$ ]] && last_wrote["$part"]=$bytes
        done
        for name in "${!last_wrote[@]}"; do echo "${last_wrote[$name]} $name"; done | sort -k2 >"$writes.new" &&
            mv -f "$writes.new" "$writes"
        rm -f "$writes.new"
        splits record "$split_record" "$sources" "$out" "${quiet[@]+"${quiet[@]}"}" "${painting[@]+"${painting[@]}"}"
        rm -f "$split_record.new"
    } 2>/dev/null
fi
home_after=$(kb "$HOME")
echo "end: $(uptime)" >&2
echo "run time of each program:" >&2
printf '%s\n' "${times[@]}" | sort -rn >&2
echo "$ran programs in $(($(date +%s) - begun)) s; home $home_before KB before, $home_after KB after" >&2
# One row per benchmark: the median of its repetitions in milliseconds of real time, its floor's
# median, their ratio, the targets of its label and "OVER" where a target is missed. A gesture's
# benchmark also reports its worst frame ("worst_ms", the median of its repetitions): that is what
# its targets hold, against the floor's worst frame where the floor reports one, else its time.
table() {
    python3 - "$@" <<'PY'
import json, re, sys

def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    return b["real_time"] * scale

def key(name):
    # Options the library appends to a name ("/real_time", "/min_time:1.000") are not part of it.
    return re.sub(r"(/(real_time|process_time|manual_time|[a-z_]+:[^/]*))+$", "", name)

def number(v):
    return f"{v:.3g}" if v < 100 else f"{v:.0f}"

PER_INPUT = re.compile(r"(?<![A-Za-z0-9_])([A-Za-z0-9_]+_per_input)\s*<=\s*([0-9]+(?:\.[0-9]+)?)")

rows, errors = [], 0
for path in sys.argv[1:]:
    program = path.rsplit("/", 1)[-1][:-5].split("@")[0]
    try:
        with open(path) as f:
            runs = json.load(f).get("benchmarks", [])
    except (OSError, ValueError) as e:
        print(f"{program}: no results ({e})")
        errors += 1
        continue
    # A benchmark run once (one repetition, the run's or its own) has no aggregates: its run counts.
    aggregated = {b["run_name"] for b in runs if b.get("aggregate_name") == "median"}
    medians = [b for b in runs if b.get("aggregate_name") == "median"] + \
              [b for b in runs if b.get("run_type") == "iteration" and b["run_name"] not in aggregated]
    figures = {}
    for b in runs:
        if b.get("error_occurred"):
            print(f"{program} {b['name']}: error: {b.get('error_message', '')}")
            errors += 1
    for b in medians:
        if b.get("error_occurred"):
            continue
        worst = b.get("worst_ms")
        paired = (b.get("paired_floor_ms"), b.get("paired_ratio"))
        label = b.get("label", "") or ""
        # A measure per byte of input held to a limit its label writes ("rss_per_input <= 4"):
        # the median of its counter against it.
        per_input = [(c, float(t), b[c]) for c, t in PER_INPUT.findall(label)
                     if isinstance(b.get(c), (int, float))]
        figures[key(b["run_name"])] = (ms(b), label,
                                       worst if isinstance(worst, (int, float)) else None,
                                       paired if all(isinstance(v, (int, float)) and v > 0 for v in paired) else None,
                                       per_input)
    for name, (mean, label, worst, paired, per_input) in figures.items():
        figure = mean if worst is None else worst
        floor = re.search(r"(?:^|\s)floor=(\S+)", label)
        # The floor the figure timed in its own repetitions, in turn with itself ("paired=<name>",
        # counters paired_floor_ms and paired_ratio, the median over repetitions of the figure's
        # time over the floor's in the same one): its ratio stands for that floor's, since a slow
        # stretch of the machine that met one met the other. Of several floors, the one that gives
        # the largest ratio counts: the faster, when all were timed alike.
        paired_name = re.search(r"(?:^|\s)paired=(\S+)", label)
        paired_name = key(paired_name.group(1)) if paired_name and paired else None
        ratio_target = re.search(r"(?:^|\s)target=([0-9.]+)x(?:\s|$)", label)
        ms_target = re.search(r"(?:^|\s)target=([0-9.]+)ms(?:\s|$)", label)
        # A limit above the floor's own time ("target=floor+50ms"): the floor's time plus that.
        plus_target = re.search(r"(?:^|\s)target=floor\+([0-9.]+)ms(?:\s|$)", label)
        floor_ms = ratio = None
        marks = []
        if floor:
            # Several floors, parted by commas: the fastest of them counts.
            names = floor.group(1).split(",")
            found = [figures.get(key(n)) for n in names]
            if found and all(f and f[0] > 0 for f in found):
                candidates = []
                for n, f in zip(names, found):
                    if key(n) == paired_name:
                        candidates.append((paired[1], paired[0]))
                    else:
                        f_ms = f[0] if f[2] is None else f[2]
                        candidates.append((figure / f_ms, f_ms))
                ratio, floor_ms = max(candidates)
            else:
                marks.append("NO FLOOR " + floor.group(1))
        targets = []
        if ratio_target:
            t = float(ratio_target.group(1))
            targets.append(f"<={number(t)}x")
            if ratio is not None and ratio > t:
                marks.append("OVER")
        if ms_target:
            t = float(ms_target.group(1))
            targets.append(f"<={number(t)} ms")
            if figure > t and "OVER" not in marks:
                marks.append("OVER")
        if plus_target:
            t = float(plus_target.group(1))
            targets.append(f"<=floor+{number(t)} ms")
            if floor_ms is not None and figure > floor_ms + t and "OVER" not in marks:
                marks.append("OVER")
        for counter, t, value in per_input:
            targets.append(f"{counter}<={number(t)}")
            if value > t and "OVER" not in marks:
                marks.append("OVER")
        rows.append([program, name, number(mean), "" if worst is None else number(worst),
                     "" if floor_ms is None else number(floor_ms),
                     "" if ratio is None else f"{ratio:.2f}x",
                     " ".join(targets), " ".join(marks)])

head = ["program", "benchmark", "ms", "worst ms", "floor ms", "ratio", "target", ""]
widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
for r in [head] + rows:
    print("  ".join(c.ljust(w) if i < 2 or i >= 6 else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths))).rstrip())
over = sum(1 for r in rows if "OVER" in r[7])
print(f"{len(rows)} figures, {over} over target")
sys.exit(1 if errors else 0)
PY
}
shopt -s nullglob
results=("$out"/*.json)
if [ "${#results[@]}" -gt 0 ]; then
    table "${results[@]}" || failed+=("(benchmark errors above)")
fi
if [ "${#leaky[@]}" -gt 0 ]; then
    echo "left files behind: ${leaky[*]}"
    failed+=("${leaky[@]}")
fi
if [ "${#failed[@]}" -gt 0 ]; then
    echo "benchmarks failed: ${failed[*]}"
    exit 1
fi
