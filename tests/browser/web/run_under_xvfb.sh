#!/usr/bin/env bash
# Runs the browser's web tests on an X server of their own with the web engine's software
# rendering (the offscreen platform gives a web view no surface). The fake camera lets a page ask
# for one, so that the denial is what answers. A session bus of its own keeps D-Bus from forking
# to look for one, which can hang a program built with the address sanitizer (a fork while another
# thread holds the sanitizer's lock). Exit 77 (skipped, with the reason) without Xvfb.
set -uo pipefail
program="$1"
shift
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "InAppBrowserUnderXvfb skipped: xvfb-run and Xvfb (package xvfb) are not installed"
  exit 77
fi
bus=()
command -v dbus-run-session >/dev/null 2>&1 && bus=(dbus-run-session --)
exec xvfb-run -a -s "-screen 0 1280x1024x24" "${bus[@]}" env QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 \
  QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --use-fake-device-for-media-stream" \
  "$program" "$@"
