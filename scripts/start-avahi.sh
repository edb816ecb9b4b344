#!/usr/bin/env bash
# Starts the system message bus and avahi-daemon for the DNS-SD sync test when they are not
# running. Needs root; without it, or without the daemons installed, it does nothing and that
# test skips itself.
set -uo pipefail
[ "$(id -u)" -eq 0 ] || exit 0
command -v avahi-daemon >/dev/null 2>&1 || exit 0
if avahi-daemon --check 2>/dev/null; then exit 0; fi
bus_answers() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId >/dev/null 2>&1
}
if ! bus_answers; then
  # A bus that died leaves its socket and pid file; a new one refuses to start over them.
  rm -f /run/dbus/system_bus_socket /run/dbus/pid
  mkdir -p /run/dbus
  dbus-daemon --system --fork >/dev/null 2>&1 || exit 0
fi
avahi-daemon -D --no-drop-root >/dev/null 2>&1 || exit 0
for _ in 1 2 3 4 5 6 7 8 9 10; do
  avahi-daemon --check 2>/dev/null && exit 0
  sleep 0.5
done
exit 0
