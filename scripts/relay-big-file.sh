#!/usr/bin/env bash
# Two running copies of the program pair through the relay stand-in and move one large media file,
# whole by SHA-256: the suite's relay pair test at full size.
# Usage: scripts/relay-big-file.sh [build folder] [MiB]   (defaults: build, 200)
set -euo pipefail
exec "$(dirname "$0")/pair-big-file.sh" test_relay 'RelayPairFile.*' ZELVORA_RELAY_FILE_MIB \
    "relay pair, kill -9 and restart (pairing included)" "$@"
