#!/usr/bin/env bash
# bench/transfer.sh <build-dir>: the cost of a long transfer, against Oracle's
# own client, on the MySQL 9 peer on loopback (tests/integration/peers/mysql9.sh,
# the root that scripts/mysql9-chroot makes):
#
#   - callgrind's user-space instructions per transferred MiB of
#     `VelmorCheckCli-mysql9 --transfer 16M` and of MySQL 9's
#     `mysql -N -B -e '<the same query>' >/dev/null`, each run once more
#     for its login alone (no --transfer; `-e 'SELECT 1'`) and that
#     subtracted, so the figure is the transfer's own; then their ratio
#     (goal: at most 0.5);
#   - the peak resident set of `--transfer 64M` (goal: under 16 MiB), with
#     the login-only run's beside it.
#
# Both clients talk plain TCP (mysql with --ssl-mode=DISABLED, the server's
# RSA key for the password, as ours does), so neither pays for encryption the
# other does not. mysql takes the password from MYSQL_PWD in its own
# environment, never from its command line. Oracle's client runs from the
# root through the root's own dynamic loader and libraries.
#
# Called by scripts/bench with its -O2 tree; builds what it needs there.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?build directory}
state="$build/velmor-mysql9"
# shellcheck source=/dev/null
. "$state/mysql9.env"

echo
echo "transfer: VelmorCheckCli --transfer against mysql -N -B -e, MySQL 9 on 127.0.0.1:$MYSQL9_PORT"
command -v valgrind >/dev/null || { echo "transfer: skipped, valgrind is not installed"; exit 0; }
[ -x /usr/bin/time ] || { echo "transfer: skipped, /usr/bin/time is not installed"; exit 0; }
cmake --build "$build" -j2 --target VelmorCheckCli-mysql9 >"$build/bench-transfer-build.log" 2>&1 ||
  { tail -n 40 "$build/bench-transfer-build.log"; exit 1; }
cli="$build/bin/VelmorCheckCli-mysql9"

rc=0
bash tests/integration/peers/mysql9.sh start "$state" >"$build/bench-transfer-peer.log" 2>&1 || rc=$?
if [ "$rc" -eq 77 ]; then
  echo "transfer: skipped, $(cat "$state/unavailable")"
  exit 0
elif [ "$rc" -ne 0 ]; then
  tail -n 30 "$build/bench-transfer-peer.log"
  exit 1
fi
out=$(mktemp -d)
trap 'bash tests/integration/peers/mysql9.sh stop "$state" >/dev/null 2>&1; rm -rf "$out"' EXIT

# The console check's transfer query for <mib> MiB, as it sends it: rows of
# 64 KiB from a cross join of a 32-row recursive common table expression (no
# table, no privilege); for a whole number of MiB the last row is full too.
query() {
  local rows=$(($1 * 16))
  echo "WITH RECURSIVE r(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM r WHERE n < 31) SELECT REPEAT('x', IF(a.n * 32 + b.n = $((rows - 1)), 65536, 65536)) FROM r AS a, r AS b WHERE a.n * 32 + b.n < $rows"
}

# Oracle's client through the root's loader; the password reaches it in
# MYSQL_PWD, exported in a subshell around each run only.
mysql=("$ROOT/lib64/ld-linux-x86-64.so.2" --library-path "$ROOT/usr/lib/x86_64-linux-gnu:$ROOT/lib/x86_64-linux-gnu"
  "$ROOT/usr/bin/mysql" --no-defaults --host=127.0.0.1 --port="$MYSQL9_PORT" --user="$DB_USER"
  --database="$DB_NAME" --ssl-mode=DISABLED --get-server-public-key -N -B)

# instructions <name> <command...>: callgrind's total Ir of one run (every
# thread and the dynamic loader included); the run must succeed.
instructions() {
  local name=$1
  shift
  if ! valgrind --tool=callgrind --callgrind-out-file="$out/$name.cg" "$@" >/dev/null 2>"$out/$name.err"; then
    echo "transfer: $name failed under callgrind:" >&2
    tail -n 20 "$out/$name.err" >&2
    exit 1
  fi
  awk '/^summary:/ {print $2}' "$out/$name.cg"
}

mib=16
# One run of each first, untimed: the server's authentication cache then
# holds the account, so both logins are the same fast one.
"$cli" >/dev/null 2>&1 || true
(export MYSQL_PWD="$DB_PASSWORD"; "${mysql[@]}" -e "SELECT 1" >/dev/null 2>&1) || true

ours_login=$(instructions ours-login "$cli")
ours_all=$(instructions ours-transfer "$cli" --transfer "${mib}M")
theirs_login=$(export MYSQL_PWD="$DB_PASSWORD"; instructions mysql-login "${mysql[@]}" -e "SELECT 1")
theirs_all=$(export MYSQL_PWD="$DB_PASSWORD"; instructions mysql-transfer "${mysql[@]}" -e "$(query "$mib")")

per_mib() { python3 -c "import sys; print(round((int(sys.argv[1]) - int(sys.argv[2])) / int(sys.argv[3])))" "$@"; }
ours=$(per_mib "$ours_all" "$ours_login" "$mib")
theirs=$(per_mib "$theirs_all" "$theirs_login" "$mib")
printf 'transfer: login alone            ours %12d  mysql %12d instructions\n' "$ours_login" "$theirs_login"
printf 'transfer: with %2d MiB             ours %12d  mysql %12d instructions\n' "$mib" "$ours_all" "$theirs_all"
printf 'transfer: per MiB, login taken off ours %12d  mysql %12d instructions\n' "$ours" "$theirs"
python3 -c "import sys; print(f'transfer: instructions per MiB ours/mysql {int(sys.argv[1]) / int(sys.argv[2]):.3f} (goal <= 0.5)')" \
  "$ours" "$theirs"

# peak_rss_kib <command...>: the largest resident set of one run, in KiB.
peak_rss_kib() {
  /usr/bin/time -f %M -o "$out/rss" "$@" >/dev/null 2>&1 || { echo "transfer: $* failed" >&2; exit 1; }
  cat "$out/rss"
}
login_rss=$(peak_rss_kib "$cli")
transfer_rss=$(peak_rss_kib "$cli" --transfer 64M)
python3 -c "import sys; print(f'transfer: peak RSS of --transfer 64M {int(sys.argv[1]) / 1024:.1f} MiB (login alone {int(sys.argv[2]) / 1024:.1f} MiB; goal < 16 MiB)')" \
  "$transfer_rss" "$login_rss"
