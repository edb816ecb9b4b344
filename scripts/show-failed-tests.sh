#!/usr/bin/env bash
# Reprints, after CTest's summary, each failed test's first failures and the end of its output,
# so a log that keeps only its last lines (a CI's) still shows why a test failed.
set -euo pipefail
log="${1:-build}/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Testing: / { name = $3; n = 0; inOut = 0; next }
  /^Output:$/ { inOut = 1; next }
  /^<end of output>$/ { inOut = 0; next }
  inOut && n == 0 && /^-+$/ { next }
  inOut { lines[n++] = $0; next }
  /^Test Failed/ {
    print "==== " name
    shown = 0
    for (i = 0; i < n && shown < 5; i++) {
      if (lines[i] !~ /: Failure$/) continue
      for (j = i; j < n && j < i + 8; j++) print lines[j]
      shown++
    }
    print "---- the end of its output"
    for (i = (n > 30 ? n - 30 : 0); i < n; i++) print lines[i]
  }
' "$log"
