#!/usr/bin/env bash
# A private PostgreSQL server for the tests and benchmarks, all of it in DIR:
#   scripts/pg-test-server.sh start DIR [PORT]   prints its URL, also left in DIR/url
#   scripts/pg-test-server.sh stop DIR           stops it and removes DIR
#   scripts/pg-test-server.sh pause|resume DIR   stops it keeping its data, starts it again
# No TCP: one Unix socket in DIR, trust authentication on it, the folder
# closed to everyone but the server's user and root; so the port only names
# the socket, and two servers in two folders never meet. Run as root, the
# server runs as the user postgres (else nobody). A few seconds.
set -euo pipefail

usage()
{
  echo "usage: $0 start DIR [PORT] | stop DIR | pause DIR | resume DIR" >&2
  exit 2
}

[ $# -ge 2 ] || usage
action=$1
dir=$2

# The newest server installed; pg_config belongs to the client package.
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$bin" ] || [ ! -x "$bin/pg_ctl" ]; then
  echo "PostgreSQL server not found under /usr/lib/postgresql: run scripts/install-deps.sh --tests" >&2
  exit 1
fi

as_owner=()
owner=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  owner=postgres
  id -u "$owner" >/dev/null 2>&1 || owner=nobody
  as_owner=(runuser -u "$owner" --)
fi

case "$action" in
start)
  port=${3:-}
  "$0" stop "$dir" # a server left by a run that was killed
  # The server's own folder is a fresh one under /tmp, DIR a link to it: a
  # socket path stays short, and the server's user can reach it even when
  # DIR lies in a folder only its owner may enter.
  real=$(mktemp -d /tmp/kelvo-pg.XXXXXXXX)
  mkdir -p "$(dirname "$dir")"
  ln -sfn "$real" "$dir"
  if [ -z "$port" ]; then
    # Any port names a socket of its own in this folder; one no TCP server
    # uses either, in case someone reads the URL as a TCP one.
    for ((;;)); do
      port=$((20000 + RANDOM % 20000))
      (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
    done
  fi
  # Only the server's user (and root) may enter: trust on the socket
  # trusts no one else.
  chmod 700 "$real"
  [ "$(id -u)" -ne 0 ] || chown "$owner": "$real"
  "${as_owner[@]}" "$bin/initdb" -D "$real/data" -U postgres --auth-local=trust \
    --auth-host=reject --no-sync -E UTF8 --locale=C >"$real/initdb.log" 2>&1 || {
    cat "$real/initdb.log" >&2
    exit 1
  }
  cat >>"$real/data/postgresql.conf" <<EOF
listen_addresses = ''
unix_socket_directories = '$real'
port = $port
max_connections = 200
EOF
  # A test server: nothing to keep across a power loss (a benchmark sets
  # KELVO_PG_DURABLE=1 to measure with the syncs a real server does).
  [ "${KELVO_PG_DURABLE:-}" = 1 ] || echo "fsync = off" >>"$real/data/postgresql.conf"
  "$0" resume "$dir"
  url="postgresql://postgres@/postgres?host=$real&port=$port"
  echo "$url" >"$real/url"
  echo "$url"
  ;;
stop)
  [ -L "$dir" ] || [ -d "$dir" ] || exit 0
  real=$(readlink -f "$dir")
  if [ -d "$real/data" ]; then
    "${as_owner[@]}" "$bin/pg_ctl" stop -D "$real/data" -m fast -w >/dev/null || true
  fi
  case "$real" in /tmp/kelvo-pg.*) rm -rf "$real" ;; esac
  rm -f "$dir"
  ;;
pause)
  "${as_owner[@]}" "$bin/pg_ctl" stop -D "$(readlink -f "$dir")/data" -m fast -w >/dev/null
  ;;
resume)
  real=$(readlink -f "$dir")
  "${as_owner[@]}" "$bin/pg_ctl" start -D "$real/data" -w -t 30 -l "$real/server.log" >/dev/null || {
    cat "$real/server.log" >&2
    exit 1
  }
  ;;
*)
  usage
  ;;
esac
