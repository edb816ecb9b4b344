#!/usr/bin/env bash
# Two running copies of the program pair through the relay stand-in and move one large media file,
# whole by SHA-256; in the second run the receiver is killed with SIGKILL during the transfer and
# started again on the same home. The suite's relay pair tests at full size.
# Usage: scripts/relay-big-file.sh [build folder] [MiB]   (defaults: build, 200)
set -euo pipefail
exec "$(dirname "$0")/pair-big-file.sh" test_relay 'RelayPairFile.*' ZELVORA_RELAY_FILE_MIB \
    "relay pair, kill -9 and restart (pairing included)" "$@"
