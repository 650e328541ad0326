#!/usr/bin/env bash
# mysql9.sh start|stop|sql <state-dir>
#
# The MySQL 9 peers of the integration tests, on loopback only: Oracle's
# MySQL 9 from Debian unstable, run in the root that scripts/mysql9-chroot
# makes, never as a system service; a second mysqld on a copy of its data
# that refuses clear logins (require_secure_transport=ON); squid, allowing
# CONNECT from 127.0.0.1 to those two ports only; and a control port where a
# test asks for FLUSH PRIVILEGES (mysql9-control.py), so that its next login
# is a full caching_sha2_password authentication.
#
# Settings come from <state-dir>/mysql9.env, which CMake writes. Data,
# sockets, certificates, pid files and logs stay under <state-dir>, which
# mysqld sees as /velmor: each process of ours in the root runs in a mount
# namespace of its own where the state directory is bind-mounted there, so
# a killed run leaves no mount behind.
#
# Without the root (no root user, no mirror) start writes the reason to
# <state-dir>/unavailable and exits 77, which CTest counts as skipped; the
# tests then skip with that reason.
#
# `sql` runs the statements on stdin as root@localhost on the first server.
set -euo pipefail

cmd=${1:?start, stop or sql}
dir=$(mkdir -p "${2:?state directory}" && cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=/dev/null
. "$dir/mysql9.env"

ports=("$MYSQL9_PORT" "$MYSQL9_SECURE_PORT" "$SQUID_PORT" "$CONTROL_PORT")
log() { echo "mysql9: $*" >&2; }

# in_root <command...>: runs a command of the root with /velmor = $dir.
in_root() {
  unshare --mount --propagation private -- sh -c 'mount --bind "$1" "$2/velmor" && root=$2 && shift 2 && exec chroot "$root" "$@"' \
    in_root "$dir" "$ROOT" "$@"
}

# ours <pid>: true when the process is one of these peers. mysqld runs in
# the root (its /proc/<pid>/root); squid and the control helper name the
# state directory on their command line.
ours() {
  local cmdline
  cmdline=$(tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null) || return 1
  if [[ $cmdline == *mysqld* ]]; then
    [ "$(readlink "/proc/$1/root" 2>/dev/null)" = "$ROOT" ]
    return
  fi
  [[ $cmdline == *velmor-mysql9/* ]] && [[ $cmdline == *squid* || $cmdline == *mysql9-control.py* ]]
}

alive() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# stop_pid <pid>: TERM, up to 30 s to finish (mysqld flushes), then KILL.
stop_pid() {
  local pid=$1
  alive "$pid" || return 0
  ours "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 300); do
    alive "$pid" || return 0
    sleep 0.1
  done
  log "pid $pid ignored TERM, killing it"
  kill -KILL "$pid" 2>/dev/null || true
}

stop_all() {
  local f pid port
  for f in "$dir"/run/*.pid; do
    [ -f "$f" ] || continue
    stop_pid "$(cat "$f")"
    rm -f "$f"
  done
  # A killed run's peers (this or another build directory's) on our ports.
  for port in "${ports[@]}"; do
    for pid in $(ss -Hltnp "sport = :$port" 2>/dev/null | grep -o 'pid=[0-9]*' | cut -d= -f2 | sort -u); do
      if ours "$pid"; then
        log "stopping leftover peer $pid on port $port"
        stop_pid "$pid"
      fi
    done
  done
  # squid's worker and helpers follow their master; a killed master leaves them.
  for pid in $(pgrep -f "velmor-mysql9/squid" 2>/dev/null || true); do
    # Another tree's squid is not ours; its match must not end the script (set -e).
    if [[ $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) == *"$dir/"* ]]; then stop_pid "$pid"; fi
  done
}

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# wait_port <port> <pid>: until the port accepts, the process ends, or 120 s.
wait_port() {
  for _ in $(seq 1200); do
    port_open "$1" && return 0
    alive "$2" || break
    sleep 0.1
  done
  log "nothing answers on 127.0.0.1:$1"
  return 1
}

unavailable() {
  echo "$1" >"$dir/unavailable"
  log "SKIPPED: $1"
  exit 77
}

# A test CA of our own, and the server's certificate from it for localhost
# and 127.0.0.1, made afresh at each start.
make_certificates() {
  local tls="$dir/tls"
  rm -rf "$tls"
  mkdir -p "$tls"
  openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=VelmorCheck test CA" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout "$tls/ca-key.pem" -out "$tls/ca.pem" 2>"$tls/openssl.log"
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
    -keyout "$tls/server-key.pem" -out "$tls/server.csr" 2>>"$tls/openssl.log"
  printf '%s\n' "subjectAltName=DNS:localhost,IP:127.0.0.1" "basicConstraints=CA:FALSE" \
    "keyUsage=critical,digitalSignature,keyEncipherment" "extendedKeyUsage=serverAuth" >"$tls/server.ext"
  openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca-key.pem" -CAcreateserial \
    -days 30 -extfile "$tls/server.ext" -out "$tls/server.pem" 2>>"$tls/openssl.log"
  rm -f "$tls/ca-key.pem" "$tls/server.csr"
}

# The statements that make the accounts, as a file only root can read,
# removed once mysqld has read it. Passwords are SQL string literals.
sql_string() {
  local s=${1//\\/\\\\}
  printf "'%s'" "${s//\'/\'\'}"
}

write_init_sql() {
  local db=${DB_NAME//\`/\`\`} like=${DB_USER//\`/\`\`}
  like=${like//_/\\_}
  (
    umask 077
    cat >"$dir/init.sql" <<SQL
CREATE DATABASE \`$db\`;
CREATE USER $(sql_string "$DB_USER")@'%' IDENTIFIED WITH caching_sha2_password BY $(sql_string "$DB_PASSWORD");
GRANT ALL ON \`$db\`.* TO $(sql_string "$DB_USER")@'%';
GRANT SELECT ON \`${like}\\_%\`.* TO $(sql_string "$DB_USER")@'%';
CREATE USER $(sql_string "$CACHE_USER")@'%' IDENTIFIED WITH caching_sha2_password BY $(sql_string "$CACHE_PASSWORD");
GRANT ALL ON \`$db\`.* TO $(sql_string "$CACHE_USER")@'%';
SQL
  )
}

# mysqld_options <name> <port>: one server's options, paths as the root sees them.
mysqld_options() {
  local v=/velmor/$1
  printf '%s\n' --no-defaults --user=root --datadir="$v/data" --tmpdir="$v/tmp" \
    --socket="$v/mysqld.sock" --pid-file="$v/mysqld.pid" --log-error="$v/mysqld.err" \
    --bind-address=127.0.0.1 --port="$2" --mysqlx=OFF --secure-file-priv="$v/files" \
    --skip-name-resolve --skip-log-bin --performance-schema=OFF \
    --innodb-buffer-pool-size=16M --innodb-redo-log-capacity=8M --innodb-log-buffer-size=1M \
    --ssl-ca=/velmor/tls/ca.pem --ssl-cert=/velmor/tls/server.pem --ssl-key=/velmor/tls/server-key.pem
}

# start_mysqld <name> <port> [options...]
start_mysqld() {
  local name=$1 port=$2
  shift 2
  local opts
  mapfile -t opts < <(mysqld_options "$name" "$port")
  # Its data is thrown away at stop: no need to flush it tidily.
  opts+=(--innodb-fast-shutdown=2)
  setsid unshare --mount --propagation private -- sh -c \
    'mount --bind "$1" "$2/velmor" && root=$2 && shift 2 && exec chroot "$root" /usr/sbin/mysqld "$@"' \
    mysqld "$dir" "$ROOT" "${opts[@]}" "$@" </dev/null >>"$dir/log/mysqld-$name.out" 2>&1 &
  local pid=$!
  echo "$pid" >"$dir/run/mysqld-$name.pid"
  wait_port "$port" "$pid" || {
    tail -n 30 "$dir/$name/mysqld.err" >&2
    return 1
  }
}

start_servers() {
  local opts
  rm -rf "$dir/main" "$dir/secure"
  mkdir -p "$dir/main/data" "$dir/main/tmp" "$dir/main/files" "$dir/run" "$dir/log"
  make_certificates
  write_init_sql
  mapfile -t opts < <(mysqld_options main "$MYSQL9_PORT")
  # --initialize-insecure: root@localhost without a password, reachable
  # only over the socket in the state directory.
  if ! in_root /usr/sbin/mysqld "${opts[@]}" --initialize-insecure --init-file=/velmor/init.sql \
    >"$dir/log/mysqld-initialize.out" 2>&1; then
    rm -f "$dir/init.sql"
    cat "$dir/log/mysqld-initialize.out" "$dir/main/mysqld.err" >&2 || true
    return 1
  fi
  rm -f "$dir/init.sql"
  # The second server starts from a copy of the same data, accounts and all,
  # with an identity of its own.
  mkdir -p "$dir/secure"
  cp -a "$dir/main/data" "$dir/main/tmp" "$dir/main/files" "$dir/secure/"
  rm -f "$dir/secure/data/auto.cnf" "$dir/main/mysqld.err"
  start_mysqld main "$MYSQL9_PORT"
  start_mysqld secure "$MYSQL9_SECURE_PORT" --require-secure-transport=ON
  check_tls "$MYSQL9_PORT"
  check_tls "$MYSQL9_SECURE_PORT"
}

# check_tls <port>: the server's TLS (after the MySQL SSLRequest) verifies
# against our CA for the name localhost, as the TLS client will require.
check_tls() {
  local out
  if ! out=$(openssl s_client -starttls mysql -connect "127.0.0.1:$1" -servername localhost \
    -CAfile "$dir/tls/ca.pem" -verify_hostname localhost -verify_return_error </dev/null 2>&1); then
    echo "$out" | tail -n 20 >&2
    log "the TLS handshake with 127.0.0.1:$1 failed"
    return 1
  fi
}

# squid on loopback with a configuration of our own: CONNECT from
# 127.0.0.1 to the MySQL 9 ports only, no cache, nothing written outside
# the state directory.
start_squid() {
  local s="$dir/squid"
  rm -rf "$s"
  mkdir -p "$s/log" "$s/run"
  cat >"$s/squid.conf" <<CONF
http_port 127.0.0.1:$SQUID_PORT
visible_hostname velmor-squid
pid_filename $s/run/squid.pid
cache_log $s/log/cache.log
access_log stdio:$s/log/access.log
cache_store_log none
coredump_dir $s
netdb_filename none
pinger_enable off
logfile_rotate 0
cache deny all
cache_mem 4 MB
shutdown_lifetime 1 seconds
dns_nameservers 127.0.0.1
hosts_file /etc/hosts
acl from_here src 127.0.0.1/32
acl mysql9_ports port $MYSQL9_PORT $MYSQL9_SECURE_PORT
acl CONNECT method CONNECT
http_access allow CONNECT from_here mysql9_ports
http_access deny all
CONF
  # Started as root, squid works as the proxy user: its folders are that user's.
  chown -R proxy:proxy "$s" 2>/dev/null || true
  setsid squid -N -f "$s/squid.conf" </dev/null >>"$dir/log/squid.out" 2>&1 &
  local pid=$!
  echo "$pid" >"$dir/run/squid.pid"
  wait_port "$SQUID_PORT" "$pid" || {
    cat "$dir/log/squid.out" "$s/log/cache.log" >&2 || true
    return 1
  }
}

start_control() {
  setsid python3 "$here/mysql9-control.py" "$CONTROL_PORT" bash "$here/mysql9.sh" sql "$dir/" \
    </dev/null >>"$dir/log/control.out" 2>&1 &
  local pid=$!
  echo "$pid" >"$dir/run/control.pid"
  wait_port "$CONTROL_PORT" "$pid" || {
    cat "$dir/log/control.out" >&2
    return 1
  }
}

case $cmd in
  start)
    rm -f "$dir/unavailable"
    [ "$(id -u)" -eq 0 ] || unavailable "the MySQL 9 peer runs in a chroot, which needs root"
    [ -x "$ROOT/usr/sbin/mysqld" ] && [ -f "$ROOT/.velmor-complete" ] ||
      unavailable "no MySQL 9 root at $ROOT (scripts/setup makes it from Debian unstable; it could not be made here)"
    command -v squid >/dev/null || unavailable "squid is not installed (scripts/setup installs it)"
    mkdir -p "$dir/run" "$dir/log"
    stop_all
    for port in "${ports[@]}"; do
      if port_open "$port"; then
        log "127.0.0.1:$port is taken by a process that is not one of ours:"
        ss -Hltnp "sport = :$port" >&2 || true
        exit 1
      fi
    done
    start_servers
    start_squid
    start_control
    log "MySQL $(in_root /usr/sbin/mysqld --version | sed -E 's/.*Ver ([^ ]+).*/\1/') on 127.0.0.1:$MYSQL9_PORT," \
      "with require_secure_transport on $MYSQL9_SECURE_PORT; squid on $SQUID_PORT; control on $CONTROL_PORT"
    ;;
  stop)
    stop_all
    rm -rf "$dir/main" "$dir/secure" "$dir/squid" "$dir/tls"
    ;;
  sql)
    in_root /usr/bin/mysql --no-defaults --user=root --socket=/velmor/main/mysqld.sock --batch
    ;;
  *)
    echo "usage: $0 start|stop|sql <state-dir>" >&2
    exit 2
    ;;
esac
