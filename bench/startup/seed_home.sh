# Sourced by the start-up scripts. seed_home PROGRAM USED_HOME LOG: the first start seeds $HOME
# (sample workspace, settings, the bundled books; done when the bundled books are in), then the
# used home is made on it.
seed_home() {
    local program=$1 used_home=$2 log=$3 seed
    "$program" >"$log" 2>&1 &
    seed=$!
    for _ in $(seq 600); do grep -q PUBSEED01 "$log" && break; sleep 0.1; done
    kill "$seed" 2>/dev/null || true
    wait "$seed" 2>/dev/null || true
    grep -q PUBSEED01 "$log" || { echo "startup: the first start did not seed the home" >&2; return 1; }
    QT_QPA_PLATFORM=offscreen "$used_home" >/dev/null
}
