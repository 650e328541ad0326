#!/usr/bin/env bash
# peers.sh start|stop <state-dir>
#
# The real peers of the integration tests, on loopback only: Debian's
# MariaDB with a private data directory (never the system service) and three
# tinyproxy instances (open; BasicAuth; CONNECT to port 443 only). Their
# settings come from <state-dir>/peers.env, which CMake writes; data, socket,
# pid files and logs stay under <state-dir>.
#
# A run that was killed leaves its peers running. Before starting, every
# process whose pid file lies in this state directory, or that listens on one
# of our ports with a velmor-peers directory on its command line (another
# build directory's, another clone's), is stopped first.
set -euo pipefail

cmd=${1:?start or stop}
dir=$(mkdir -p "${2:?state directory}" && cd "$2" && pwd)
# shellcheck source=/dev/null
. "$dir/peers.env"

ports=("$DB_PORT" "$PROXY_PORT" "$AUTH_PROXY_PORT" "$PORT443_PROXY_PORT")
log() { echo "peers: $*" >&2; }

# ours <pid>: true when the process runs one of our peers.
ours() {
  local cmdline
  cmdline=$(tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null) || return 1
  [[ $cmdline == *velmor-peers/* ]] && [[ $cmdline == *mariadbd* || $cmdline == *tinyproxy* ]]
}

# alive <pid>: running, not merely a zombie waiting for its reaper.
alive() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# stop_pid <pid>: TERM, up to 20 s to finish (MariaDB flushes), then KILL.
stop_pid() {
  local pid=$1
  alive "$pid" || return 0
  ours "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 200); do
    alive "$pid" || return 0
    sleep 0.1
  done
  log "pid $pid ignored TERM, killing it"
  kill -KILL "$pid" 2>/dev/null || true
}

stop_all() {
  local f
  for f in "$dir"/run/*.pid; do
    [ -f "$f" ] || continue
    stop_pid "$(cat "$f")"
    rm -f "$f"
  done
}

stop_leftovers() {
  local f pid port
  # Only our own directory's pid files: another build directory's peers may
  # be serving a run beside this one on other ports. A killed run's peers on
  # our ports are found by port below.
  for f in "$dir"/run/*.pid; do
    [ -f "$f" ] || continue
    pid=$(cat "$f")
    if alive "$pid" && ours "$pid"; then
      log "stopping leftover peer $pid ($f)"
      stop_pid "$pid"
    fi
    rm -f "$f"
  done
  for port in "${ports[@]}"; do
    for pid in $(ss -Hltnp "sport = :$port" 2>/dev/null | grep -o 'pid=[0-9]*' | cut -d= -f2 | sort -u); do
      if ours "$pid"; then
        log "stopping leftover peer $pid on port $port"
        stop_pid "$pid"
      fi
    done
  done
}

# sql_string <text>: a MariaDB string literal holding exactly <text> (a
# backslash escapes by default, and a quote is doubled).
sql_string() {
  local s=${1//\\/\\\\}
  s=${s//\'/\'\'}
  printf "'%s'" "$s"
}

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

wait_port() {
  for _ in $(seq 300); do
    port_open "$1" && return 0
    sleep 0.1
  done
  log "nothing answers on 127.0.0.1:$1"
  return 1
}

# MariaDB's certificate for localhost and 127.0.0.1, from the test CA that
# mysql9.sh keeps (CMake makes it at configure time); without that CA,
# MariaDB offers no TLS and the TLS tests against it say so.
mariadb_tls_options() {
  local tls="$dir/tls"
  rm -rf "$tls"
  [ -s "${TEST_CA_DIR:-}/ca.pem" ] && [ -s "$TEST_CA_DIR/ca-key.pem" ] || return 0
  mkdir -p "$tls"
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
    -keyout "$tls/server-key.pem" -out "$tls/server.csr" 2>"$tls/openssl.log" || return 0
  printf '%s\n' "subjectAltName=DNS:localhost,IP:127.0.0.1" "basicConstraints=CA:FALSE" \
    "extendedKeyUsage=serverAuth" >"$tls/server.ext"
  openssl x509 -req -in "$tls/server.csr" -CA "$TEST_CA_DIR/ca.pem" -CAkey "$TEST_CA_DIR/ca-key.pem" \
    -CAcreateserial -CAserial "$tls/ca.srl" -days 30 -extfile "$tls/server.ext" -out "$tls/server.pem" \
    2>>"$tls/openssl.log" || return 0
  printf '%s\n' --ssl-ca="$TEST_CA_DIR/ca.pem" --ssl-cert="$tls/server.pem" --ssl-key="$tls/server-key.pem"
}

start_mariadb() {
  local data="$dir/mariadb/data" sock="$dir/run/mariadb.sock" tls_opts
  rm -rf "$dir/mariadb"
  mkdir -p "$data" "$dir/run" "$dir/log"
  mapfile -t tls_opts < <(mariadb_tls_options)
  mariadb-install-db --no-defaults --datadir="$data" --user=root --auth-root-authentication-method=socket \
    --skip-test-db >"$dir/log/mariadb-install.log" 2>&1 || {
    cat "$dir/log/mariadb-install.log" >&2
    return 1
  }
  setsid mariadbd --no-defaults --datadir="$data" --user=root \
    --bind-address=127.0.0.1 --port="$DB_PORT" --skip-networking=0 \
    --socket="$sock" --pid-file="$dir/run/mariadbd.own.pid" \
    --log-error="$dir/log/mariadbd.err" --skip-name-resolve --skip-log-bin \
    --innodb-buffer-pool-size=32M --innodb-fast-shutdown=3 "${tls_opts[@]}" </dev/null >>"$dir/log/mariadbd.out" 2>&1 &
  echo $! >"$dir/run/mariadbd.pid"
  wait_port "$DB_PORT" || { tail -n 30 "$dir/log/mariadbd.err" >&2; return 1; }
  # root logs in over the socket by unix_socket authentication.
  # The second grant lets the account see that zideroraz_missing does not
  # exist (1049) rather than being refused access to it (1044).
  # The passwords hold backslashes and quotes on purpose; sql_string keeps
  # them as they are.
  mariadb --no-defaults --user=root --socket="$sock" <<SQL
CREATE DATABASE IF NOT EXISTS \`$DB_NAME\`;
CREATE USER $(sql_string "$DB_USER")@'%' IDENTIFIED VIA mysql_native_password USING PASSWORD($(sql_string "$DB_PASSWORD"));
GRANT ALL ON \`$DB_NAME\`.* TO $(sql_string "$DB_USER")@'%';
GRANT SELECT ON \`${DB_USER}\\_%\`.* TO $(sql_string "$DB_USER")@'%';
CREATE USER $(sql_string "$QUOTED_USER")@'%' IDENTIFIED VIA mysql_native_password USING PASSWORD($(sql_string "$QUOTED_PASSWORD"));
GRANT ALL ON \`$DB_NAME\`.* TO $(sql_string "$QUOTED_USER")@'%';
INSTALL SONAME 'auth_ed25519';
CREATE USER $(sql_string "$ED25519_USER")@'%' IDENTIFIED VIA ed25519 USING PASSWORD($(sql_string "$ED25519_PASSWORD"));
GRANT ALL ON \`$DB_NAME\`.* TO $(sql_string "$ED25519_USER")@'%';
SQL
}

# start_proxy <name> <port> [config lines...]
start_proxy() {
  local name=$1 port=$2
  shift 2
  mkdir -p "$dir/run" "$dir/log" "$dir/tinyproxy"
  local conf="$dir/tinyproxy/$name.conf"
  {
    echo "Port $port"
    echo "Listen 127.0.0.1"
    echo "Allow 127.0.0.1"
    echo "Timeout 120"
    echo "MaxClients 64"
    echo "LogLevel Info"
    echo "LogFile \"$dir/log/tinyproxy-$name.log\""
    echo "DisableViaHeader Yes"
    printf '%s\n' "$@"
  } >"$conf"
  setsid tinyproxy -d -c "$conf" </dev/null >>"$dir/log/tinyproxy-$name.out" 2>&1 &
  echo $! >"$dir/run/tinyproxy-$name.pid"
  wait_port "$port" || { cat "$dir/log/tinyproxy-$name.out" >&2; return 1; }
}

case $cmd in
  start)
    stop_all
    stop_leftovers
    for port in "${ports[@]}"; do
      if port_open "$port"; then
        log "127.0.0.1:$port is taken by a process that is not one of ours:"
        ss -Hltnp "sport = :$port" >&2 || true
        exit 1
      fi
    done
    start_mariadb
    start_proxy open "$PROXY_PORT"
    start_proxy auth "$AUTH_PROXY_PORT" "BasicAuth $PROXY_USER $PROXY_PASSWORD"
    start_proxy port443 "$PORT443_PROXY_PORT" "ConnectPort 443"
    log "MariaDB on 127.0.0.1:$DB_PORT, tinyproxy on $PROXY_PORT (open), $AUTH_PROXY_PORT (BasicAuth), $PORT443_PROXY_PORT (ConnectPort 443)"
    ;;
  stop)
    stop_all
    rm -rf "$dir/mariadb"
    ;;
  *)
    echo "usage: $0 start|stop <state-dir>" >&2
    exit 2
    ;;
esac
