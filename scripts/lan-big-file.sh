#!/usr/bin/env bash
# Two running copies of the program paired over the LAN move one large media file; the receiver is
# killed with SIGKILL during the transfer and started again on the same home, and then has the file
# whole by SHA-256.
# Usage: scripts/lan-big-file.sh [build folder] [MiB]   (defaults: build, 200)
set -euo pipefail
exec "$(dirname "$0")/pair-big-file.sh" test_sync_pair 'LanPairFile.*' ZELVORA_LAN_FILE_MIB \
    "LAN pair, kill -9 and restart (pairing included)" "$@"
