#!/usr/bin/env bash
# Throw-away MariaDB server for the endgame database tests.
#
#   mariadb-test-server.sh start DIR   fresh data directory in DIR/data, server on 127.0.0.1
#                                      and a free port and on a Unix socket; writes DIR/port,
#                                      DIR/socket (its path), DIR/cpu and DIR/server.pid and
#                                      returns once the server answers queries
#   mariadb-test-server.sh stop DIR    stops that server by its process id, removes DIR/data
#
# root logs in with an empty password. The server listens on loopback only and is tuned
# for long runs of single-row statements: no binary log, delayed MyISAM key writes, and
# all its threads on one CPU (written to DIR/cpu). A client that runs on the same CPU
# saves the cross-CPU wake-up of every round trip, which on this kind of virtual machine
# costs about as much as the statement itself.
set -euo pipefail

usage() {
    echo "usage: $0 start|stop DIR" >&2
    exit 2
}

[[ $# -eq 2 ]] || usage
action=$1
dir=$2

stop_server() {
    if [[ -f "$dir/server.pid" ]]; then
        local pid
        pid=$(cat "$dir/server.pid")
        if kill -0 "$pid" 2>/dev/null; then
            kill -TERM "$pid"
            for _ in $(seq 1 300); do
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.1
            done
            if kill -0 "$pid" 2>/dev/null; then
                echo "mariadb test server $pid did not stop in 30 s; killing it" >&2
                kill -KILL "$pid" 2>/dev/null || true
            fi
        fi
        rm -f "$dir/server.pid"
    fi
}

# Removes the short socket directory that a deep build tree got, and DIR/socket.
remove_socket_dir() {
    if [[ -f "$dir/socket" ]]; then
        local socket_dir
        socket_dir=$(dirname "$(cat "$dir/socket")")
        if [[ $socket_dir == /tmp/kestrova-egdb.* ]]; then rm -rf "$socket_dir"; fi
        rm -f "$dir/socket"
    fi
}

# The last CPU this script may run on; parallel tests tend to fill the first ones.
pick_cpu() {
    python3 -c 'import os; print(max(os.sched_getaffinity(0)))'
}

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

find_tool() {
    local name
    for name in "$@"; do
        if command -v "$name" >/dev/null 2>&1; then
            command -v "$name"
            return 0
        fi
        for prefix in /usr/sbin /usr/bin /usr/local/sbin /usr/local/bin; do
            if [[ -x "$prefix/$name" ]]; then
                echo "$prefix/$name"
                return 0
            fi
        done
    done
    echo "mariadb-test-server: none of '$*' found (install mariadb-server-core and mariadb-client-core)" >&2
    return 1
}

start_server() {
    local server install client
    server=$(find_tool mariadbd mysqld)
    install=$(find_tool mariadb-install-db mysql_install_db)
    client=$(find_tool mariadb mysql)

    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    stop_server
    remove_socket_dir
    rm -rf "$dir/data" "$dir/tmp"
    rm -f "$dir/port" "$dir/cpu" "$dir/mariadbd.sock"
    mkdir -p "$dir/data" "$dir/tmp"

    # A socket path has at most 107 bytes; a deep build tree gets a short one under /tmp.
    local socket="$dir/mariadbd.sock"
    if (( ${#socket} > 100 )); then
        socket="$(mktemp -d /tmp/kestrova-egdb.XXXXXX)/mariadbd.sock"
    fi
    echo "$socket" >"$dir/socket"

    local as_user=()
    [[ $(id -u) -eq 0 ]] && as_user=(--user=root)

    if ! "$install" --no-defaults "${as_user[@]}" --datadir="$dir/data" \
            --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
            >"$dir/install.log" 2>&1; then
        echo "mariadb-test-server: mariadb-install-db failed:" >&2
        tail -n 30 "$dir/install.log" >&2
        return 1
    fi

    local attempt port pid cpu
    cpu=$(pick_cpu)
    for attempt in 1 2 3; do
        port=$(free_port)
        : >"$dir/error.log"
        setsid taskset -c "$cpu" "$server" --no-defaults "${as_user[@]}" \
            --datadir="$dir/data" --tmpdir="$dir/tmp" \
            --socket="$socket" --pid-file="$dir/mariadbd.pid" \
            --log-error="$dir/error.log" \
            --bind-address=127.0.0.1 --port="$port" --skip-name-resolve \
            --skip-log-bin --general-log=0 --slow-query-log=0 --performance-schema=OFF \
            --innodb-buffer-pool-size=64M --innodb-flush-log-at-trx-commit=2 \
            --key-buffer-size=64M --delay-key-write=ALL --query-cache-type=0 \
            </dev/null >>"$dir/error.log" 2>&1 &
        pid=$!
        echo "$pid" >"$dir/server.pid"

        local waited=0
        while kill -0 "$pid" 2>/dev/null; do
            if "$client" --no-defaults --protocol=TCP -h 127.0.0.1 -P "$port" -u root \
                    -e 'SELECT 1' >/dev/null 2>&1; then
                # setsid may have forked; the server's own pid file names the server itself.
                if [[ -s "$dir/mariadbd.pid" ]]; then
                    pid=$(cat "$dir/mariadbd.pid")
                    echo "$pid" >"$dir/server.pid"
                fi
                echo "$port" >"$dir/port"
                echo "$cpu" >"$dir/cpu"
                echo "mariadb test server on 127.0.0.1:$port and $socket (pid $pid, CPU $cpu)"
                return 0
            fi
            if (( waited >= 600 )); then
                echo "mariadb-test-server: no answer within 60 s" >&2
                stop_server
                tail -n 30 "$dir/error.log" >&2
                return 1
            fi
            sleep 0.1
            waited=$((waited + 1))
        done
        rm -f "$dir/server.pid"
        # The server died; a port taken between the probe and the start is worth a retry.
        if ! grep -q -i 'address already in use' "$dir/error.log"; then break; fi
        echo "mariadb-test-server: port $port was taken (attempt $attempt), retrying" >&2
    done
    echo "mariadb-test-server: server did not start:" >&2
    tail -n 30 "$dir/error.log" >&2
    return 1
}

case "$action" in
    start)
        start_server
        ;;
    stop)
        [[ -d "$dir" ]] || exit 0
        dir=$(cd "$dir" && pwd)
        stop_server
        remove_socket_dir
        rm -rf "$dir/data" "$dir/tmp"
        rm -f "$dir/port" "$dir/cpu"
        echo "mariadb test server in $dir stopped"
        ;;
    *)
        usage
        ;;
esac
