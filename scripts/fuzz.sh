#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build (build-fuzz/fuzz/fuzz_<name>) for FUZZ_SECONDS each.
# Inputs the fuzzer finds go to <build>/fuzz-work/<name>/; the committed seeds in fuzz/corpus/ are
# only read. A crash, leak or sanitizer report stops with its input in <build>/fuzz-artifacts/<name>/.
# FUZZ_TARGETS="zip_reader epub" runs only those; FUZZ_JOBS runs that many targets at once.
set -uo pipefail

BUILD=${1:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-60}
JOBS_AT_ONCE=${FUZZ_JOBS:-1}
ROOT=$(cd "$(dirname "$0")/.." && pwd)

targets=${FUZZ_TARGETS:-$(ls "$ROOT/fuzz/targets" | sed -n 's/\.cpp$//p')}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Fontconfig's caches, which Qt fills on the first layout, are never freed: that library's leaks only.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/fuzz/lsan.supp:print_suppressions=0}
# Each input's folder, the private HOME and the services' temporary files are made and removed per
# input: on a disk file system that churn of inodes, not the parser, sets the speed.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export QT_QPA_PLATFORM=offscreen ZELVORA_BUILD_DIR="$ROOT/$BUILD" ZELVORA_SOURCE_DIR="$ROOT"

run_one() {
    local name=$1
    local program="$ROOT/$BUILD/fuzz/fuzz_$name"
    local work="$ROOT/$BUILD/fuzz-work/$name" artifacts="$ROOT/$BUILD/fuzz-artifacts/$name/"
    local log="$ROOT/$BUILD/fuzz-logs/$name.log"
    mkdir -p "$work" "$artifacts" "$(dirname "$log")"
    local dict=()
    [ -f "$ROOT/fuzz/dict/$name.dict" ] && dict=(-dict="$ROOT/fuzz/dict/$name.dict")
    local started=$SECONDS
    "$program" -max_total_time="$SECONDS_EACH" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts" "${dict[@]}" "$work" "$ROOT/fuzz/corpus/$name" >"$log" 2>&1
    local rc=$?
    local ran=$((SECONDS - started))
    # A target that stops early (a dictionary libFuzzer rejects, a leak at the first input) fuzzed
    # nothing for the rest of its time: that is a failure even when it exits 0.
    if [ $rc -eq 0 ] && [ "$ran" -lt "$SECONDS_EACH" ]; then
        echo "fuzz $name: FAILED (stopped after ${ran}s of ${SECONDS_EACH}s), log $log"
        grep -a -E 'ERROR|error|SUMMARY' "$log" | head -5
        return 1
    fi
    local stats
    stats=$(grep -a -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$log" | tail -1)
    local runs speed
    runs=$(LC_ALL=C sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    speed=$(LC_ALL=C sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    if [ $rc -eq 0 ]; then
        echo "fuzz $name: ok runs=$runs exec/s=$speed | $stats"
    else
        echo "fuzz $name: FAILED (exit $rc), log $log, input in $artifacts"
        grep -a -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -5
    fi
    return $rc
}

failed=0
running=0
for name in $targets; do
    [ -x "$ROOT/$BUILD/fuzz/fuzz_$name" ] || { echo "fuzz $name: not built"; failed=1; continue; }
    run_one "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$JOBS_AT_ONCE" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
exit $failed
