#!/usr/bin/env bash
# Runs one of the suite's two-copy file tests at full size, too slow for every run, and says how
# long it took. Called by lan-big-file.sh and relay-big-file.sh.
# Usage: scripts/pair-big-file.sh <test program> <test filter> <MiB variable> <what> [build folder] [MiB]
set -euo pipefail
program=$1 filter=$2 variable=$3 what=$4
build=$(cd "${5:-build}" && pwd)
mib=${6:-200}
cmake --build "$build" --target "$program" sync_peer -j "${JOBS:-4}"
cd "$build"
start=$(date +%s.%N)
env "$variable=$mib" ZELVORA_BUILD_DIR="$build" QT_QPA_PLATFORM=offscreen \
    "./tests/$program" --gtest_filter="$filter"
end=$(date +%s.%N)
echo "$what with a ${mib} MiB file: $(echo "$end - $start" | bc) s in all"
