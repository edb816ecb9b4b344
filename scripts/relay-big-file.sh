#!/usr/bin/env bash
# Two running copies of the program pair through the relay stand-in and move one large media file,
# whole by SHA-256: the suite's relay pair test at full size, too slow for every run.
# Usage: scripts/relay-big-file.sh [build folder] [MiB]   (defaults: build, 200)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
mib=${2:-200}
cmake --build "$build" --target test_relay sync_peer -j "${JOBS:-4}"
cd "$build"
start=$(date +%s.%N)
ZELVORA_RELAY_FILE_MIB=$mib ZELVORA_BUILD_DIR=$build QT_QPA_PLATFORM=offscreen \
    ./tests/test_relay --gtest_filter='RelayPairFile.*'
end=$(date +%s.%N)
echo "relay pair with a ${mib} MiB file: $(echo "$end - $start" | bc) s in all (pairing included)"
