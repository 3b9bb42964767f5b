# Shared by fbserver-start and fbserver-stop; sourced, not run.
# shellcheck shell=bash disable=SC2034

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
FBSERVER_DIR="${FBSERVER_DIR:-$REPO_ROOT/build/fbserver}"
FBSERVER_PORT="${FBSERVER_PORT:-3051}"
FBSERVER_PIDFILE="$FBSERVER_DIR/firebird.pid"
FBSERVER_GUARDPIDFILE="$FBSERVER_DIR/fbguard.pid"
FBSERVER_ENVFILE="$FBSERVER_DIR/fbserver.env"
FBSERVER_PASSWORDFILE="$FBSERVER_DIR/sysdba.password"

# True when something listens on TCP port $1. Reads /proc so that a fresh machine needs
# neither ss nor netstat, and nothing connects to the server just to look.
port_listens() {
    local hex
    hex="$(printf '%04X' "$1")"
    awk -v port="$hex" 'FNR > 1 { split($2, a, ":"); if (a[length(a)] == port && $4 == "0A") found = 1 }
        END { exit !found }' /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# True when pid $1 is a live process (not a zombie).
pid_alive() {
    [[ -n "$1" && -e "/proc/$1" ]] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null
}

read_pid() {
    if [[ -f "$1" ]]; then tr -dc '0-9' <"$1"; fi
}

# The guardian started with our pid file, found by its command line: before the server has
# come up there is no other record of it.
find_guard_pid() {
    local proc
    for proc in /proc/[0-9]*; do
        [[ "$(readlink "$proc/exe" 2>/dev/null)" == /usr/sbin/fbguard ]] || continue
        if tr '\0' '\n' <"$proc/cmdline" 2>/dev/null | grep -qxF -- "$FBSERVER_PIDFILE"; then
            echo "${proc#/proc/}"
            return 0
        fi
    done
}
