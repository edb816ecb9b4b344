#!/usr/bin/env bash
# Runs every benchmark program in a folder (default build/bench), all of them even when one
# fails, and names the failed ones at the end. CMake leaves folders (bench_*_autogen) and other
# files beside the programs: only executable regular files are run.
set -u
dir="${1:-build/bench}"
ran=0
failed=()
for b in "$dir"/bench_*; do
    [ -f "$b" ] && [ -x "$b" ] || continue
    ran=$((ran + 1))
    echo "== ${b##*/}"
    "$b" || failed+=("${b##*/}")
done
if [ "$ran" -eq 0 ]; then
    echo "no benchmark programs in $dir" >&2
    exit 1
fi
if [ "${#failed[@]}" -gt 0 ]; then
    echo "benchmarks failed: ${failed[*]}"
    exit 1
fi
