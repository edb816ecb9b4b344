# Sourced by the start-up scripts. session_bus WORK: a desktop session has its message bus, which
# both programs connect to as they show their window (the accessibility bridge) and the program as it
# reads its credentials. Without one, each connection has the message-bus library fork the program
# to look for a bus launcher on the PATH and wait for it to fail: 2-3 ms on the UI thread before
# either window is shown on a quiet machine, 8 ms and more on a busy one, that no user's start pays.
# The run has a session bus of its own unless it is given one; its process id is left in `bus`, for
# the caller to end with the run (the services it starts for the program, the credential store, end
# with it).
session_bus() {
    [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || return 0
    dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$1/bus" \
        || { echo "startup: no session bus" >&2; return 1; }
    bus=$(sed -n 2p "$1/bus")
    export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$1/bus")
}
