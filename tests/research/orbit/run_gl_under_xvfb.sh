#!/usr/bin/env bash
# Runs the GL tests of a program (by default the orbit's GL canvas tests, OrbitGl; the second
# argument names another suite) on an X server of their own with Mesa's software renderer.
# Exit 77 (skipped, with the reason) when Xvfb is missing; a run where no GL test passed fails.
set -uo pipefail
program="$1"
suite="${2:-OrbitGl}"
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "${suite}UnderXvfb skipped: xvfb-run and Xvfb (package xvfb) are not installed"
  exit 77
fi
out=$(xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 ZELVORA_REQUIRE_GL=1 ZELVORA_ORBIT_GL=1 \
  "$program" --gtest_filter="${suite}.*" 2>&1)
rc=$?
echo "$out"
[ $rc -eq 0 ] || exit $rc
passed=$(grep -c "^\[       OK \] ${suite}\." <<<"$out")
if [ "$passed" -eq 0 ]; then
  echo "${suite}UnderXvfb: no GL test ran"
  exit 1
fi
