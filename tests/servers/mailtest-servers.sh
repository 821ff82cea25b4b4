#!/usr/bin/env bash
# Real POP3 (Dovecot) and SMTP (Postfix) servers on loopback, for tests and benchmarks.
#
#   mailtest-servers.sh start  DIR   make DIR's layout, test CA, configs; start both on free ports
#   mailtest-servers.sh stop   DIR   stop both (only the two master processes started for DIR)
#   mailtest-servers.sh status DIR
#   mailtest-servers.sh seed   DIR USER COUNT   put COUNT small messages straight into USER's maildir
#   mailtest-servers.sh clear  DIR USER         empty USER's maildir
#   mailtest-servers.sh fixture-start ENVFILE [per-run]   start in a fresh folder under /tmp, copy ports.env to ENVFILE
#   mailtest-servers.sh fixture-stop  ENVFILE [per-run]   stop what fixture-start started, remove its folder
#     per-run: the file is ENVFILE.run-<id of the process that runs this script> (CTest for the
#     test run's fixture), which the tests, started by the same CTest, look for first
#     (tests/support/mail_servers.h): two test runs of one build folder each have servers of
#     their own, and neither stops the other's.
#
# Needs root (Postfix's master runs as root; both drop privileges) and the Debian packages
# dovecot-pop3d, postfix and openssl. The system's own Dovecot and Postfix settings are
# neither used nor changed, and no system service is started.
#
# Ports: a random base between 20000 and 59000 is probed (POP3 +110, POP3S +995, SMTP +25,
# SMTPS +465, Dovecot auth +12); taken ports or a failed start move on to another base, so
# several runs on one machine do not collide. MAILTEST_PORT_BASE forces one base.
# Environment (optional): MAILTEST_USERS (default "alice:secret bob:secret carol:secret"),
# MAILTEST_DOMAIN (example.test), MAILTEST_MAIL_USER (mail), MAILTEST_DOMAINS (more mail
# domains, each with the same users: alice@d.test logs in as "alice@d.test" and keeps its
# maildir in DIR/mail/d.test/alice; the users of MAILTEST_DOMAIN log in by their bare name
# and keep DIR/mail/alice). Test programs that share one pair each take a domain of their own.
# MAILTEST_POP3_ONLY=1 starts Dovecot alone (Postfix's start is most of the time of a start).
# After start, DIR/ports.env holds the ports, users and the test CA file for clients.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cmd=${1:-}; dir=${2:-}
[[ -n $cmd && -n $dir ]] || { sed -n '2,29p' "${BASH_SOURCE[0]}"; exit 2; }

USERS=${MAILTEST_USERS:-"alice:secret bob:secret carol:secret"}
DOMAIN=${MAILTEST_DOMAIN:-example.test}
DOMAINS=""
for d in ${MAILTEST_DOMAINS:-}; do [[ $d == "$DOMAIN" ]] || DOMAINS+="${DOMAINS:+ }$d"; done
MAIL_USER=${MAILTEST_MAIL_USER:-mail}

set_ports() {  # base
  POP3_PORT=$(($1 + 110)); POP3S_PORT=$(($1 + 995))
  SMTP_PORT=$(($1 + 25));  SMTPS_PORT=$(($1 + 465)); AUTH_PORT=$(($1 + 12))
}

now_ms() { date +%s%3N; }
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
ports_free() {
  local p
  for p in $POP3_PORT $POP3S_PORT $SMTP_PORT $SMTPS_PORT $AUTH_PORT; do
    ! port_open "$p" || return 1
  done
}
wait_port() {  # port, seconds
  local deadline=$(( $(now_ms) + $2 * 1000 ))
  until port_open "$1"; do
    (( $(now_ms) < deadline )) || return 1
    sleep 0.02
  done
}
# Ready = the greeting came (Dovecot opens its ports before its auth process is up, and
# holds the greeting until it is). Then QUIT politely.
banner() {  # port, expected prefix
  local line
  exec 3<>"/dev/tcp/127.0.0.1/$1" || return 1
  IFS= read -r -t 2 line <&3 || { exec 3>&-; return 1; }
  printf 'QUIT\r\n' >&3
  exec 3>&- 3<&-
  [[ $line == "$2"* ]]
}
wait_banner() {  # port, prefix, seconds
  local deadline=$(( $(now_ms) + $3 * 1000 ))
  until banner "$1" "$2" 2>/dev/null; do
    (( $(now_ms) < deadline )) || return 1
    sleep 0.02
  done
}
alive() { [[ -f $1 ]] && kill -0 "$(cat "$1")" 2>/dev/null; }

fill() {  # template -> output, substituting @VARS@
  sed -e "s|@D@|$D|g" -e "s|@POP3_PORT@|$POP3_PORT|g" -e "s|@POP3S_PORT@|$POP3S_PORT|g" \
      -e "s|@SMTP_PORT@|$SMTP_PORT|g" -e "s|@SMTPS_PORT@|$SMTPS_PORT|g" -e "s|@AUTH_PORT@|$AUTH_PORT|g" \
      -e "s|@MAIL_UID@|$MAIL_UID|g" -e "s|@MAIL_GID@|$MAIL_GID|g" -e "s|@DOMAIN@|$DOMAIN|g" "$1" > "$2"
}

# A test CA made here, and the servers' certificate signed by it (CN=localhost, SAN
# localhost and 127.0.0.1). Clients trust tls/ca.pem; nothing else trusts it.
make_tls() {
  [[ -f $D/tls/cert.pem ]] && return 0
  local t=$D/tls
  openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=Veltrane Test CA $$" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$t/ca.key" -out "$t/ca.pem" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$t/key.pem" -out "$t/req.pem" 2>/dev/null
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > "$t/ext.cnf"
  openssl x509 -req -in "$t/req.pem" -CA "$t/ca.pem" -CAkey "$t/ca.key" -CAcreateserial -days 30 \
    -extfile "$t/ext.cnf" -out "$t/cert.pem" 2>/dev/null
  chmod 600 "$t/key.pem" "$t/ca.key"
  rm -f "$t/req.pem" "$t/ext.cnf"
}

setup() {
  [[ $(id -u) == 0 ]] || { echo "mailtest: run as root (Postfix needs it)" >&2; exit 1; }
  for b in dovecot postfix postconf openssl; do
    command -v "$b" >/dev/null || { echo "mailtest: $b missing: apt-get install dovecot-pop3d postfix openssl" >&2; exit 1; }
  done
  mkdir -p "$dir"; D=$(cd "$dir" && pwd)
  MAIL_UID=$(id -u "$MAIL_USER"); MAIL_GID=$(id -g "$MAIL_USER")
  # The servers' unprivileged users must be able to walk down to DIR.
  chmod 755 "$D"
  for u in "$MAIL_USER" dovecot postfix; do
    runuser -u "$u" -- test -x "$D" || { echo "mailtest: user $u cannot reach $D (a parent directory is not o+x)" >&2; exit 1; }
  done
  mkdir -p "$D"/{tls,logs,dovecot/run,dovecot/state,postfix,postfix-queue,postfix-data,mail}
  chown postfix "$D/postfix-data"
  chown "$MAIL_UID:$MAIL_GID" "$D/mail"
  make_tls
  : > "$D/dovecot/users"; : > "$D/postfix/vmailbox"
  local u name pass d home
  for d in "$DOMAIN" $DOMAINS; do
    [[ $d == "$DOMAIN" ]] || install -d -o "$MAIL_UID" -g "$MAIL_GID" -m 700 "$D/mail/$d"
    for u in $USERS; do
      name=${u%%:*}; pass=${u#*:}
      if [[ $d == "$DOMAIN" ]]; then home=$name; else home=$d/$name; fi
      echo "$name@$d:{PLAIN}$pass:$MAIL_UID:$MAIL_GID::$D/mail/$home::" >> "$D/dovecot/users"
      echo "$name@$d $home/Maildir/" >> "$D/postfix/vmailbox"
      install -d -o "$MAIL_UID" -g "$MAIL_GID" -m 700 "$D/mail/$home" "$D/mail/$home/Maildir" \
        "$D/mail/$home/Maildir/cur" "$D/mail/$home/Maildir/new" "$D/mail/$home/Maildir/tmp"
    done
  done
  chgrp dovecot "$D/dovecot/users"; chmod 640 "$D/dovecot/users"
}

write_configs() {
  fill "$here/dovecot.conf.in" "$D/dovecot/dovecot.conf"
  fill "$here/main.cf.in" "$D/postfix/main.cf"
  [[ -z $DOMAINS ]] || sed -i "s|^virtual_mailbox_domains = .*|& ${DOMAINS}|" "$D/postfix/main.cf"
  fill "$here/master.cf.in" "$D/postfix/master.cf"
  # A message whose subject asks for it is refused at the end of DATA (tests of a refusal
  # that comes only after the whole message was sent).
  echo '/^Subject:.*refuse after data/ REJECT 5.7.1 Refused after DATA by the test server' > "$D/postfix/header_checks"
  # Postfix re-reads a main.cf/texthash file younger than ~2 s in 300 ms steps.
  touch -d '1 minute ago' "$D/postfix/main.cf" "$D/postfix/master.cf" "$D/postfix/vmailbox" "$D/postfix/header_checks"
  cat > "$D/ports.env" <<ENV
MAILTEST_DIR=$D
POP3_PORT=$POP3_PORT
POP3S_PORT=$POP3S_PORT
SMTP_PORT=$SMTP_PORT
SMTPS_PORT=$SMTPS_PORT
MAILTEST_DOMAIN=$DOMAIN
MAILTEST_DOMAINS="$DOMAINS"
MAILTEST_USERS="$USERS"
MAILTEST_CA=$D/tls/ca.pem
ENV
}

# One attempt on the ports set now; 0 when both servers answer.
start_once() {
  rm -rf "$D/dovecot/run"; mkdir -p "$D/dovecot/run"   # no stale sockets (see dovecot.conf.in)
  rm -rf "$D/postfix-queue/pid"
  write_configs
  # -F: Dovecot's master stays in the foreground, so $! is its pid.
  setsid dovecot -F -c "$D/dovecot/dovecot.conf" >> "$D/logs/dovecot.stderr" 2>&1 < /dev/null &
  echo $! > "$D/dovecot.pid"
  wait_banner "$POP3_PORT" "+OK" 10 && wait_port "$POP3S_PORT" 5 && wait_port "$AUTH_PORT" 5 \
    && alive "$D/dovecot.pid" || { stop_servers; return 1; }
  [[ ${MAILTEST_POP3_ONLY:-0} == 1 ]] && return 0
  # `postfix check` makes the queue folders; quick-start lets `postfix start` skip a
  # second round of the same checks. Errors go to $D/logs/postfix.log.
  { postfix -c "$D/postfix" check && touch "$D/postfix-queue/quick-start" &&
    postfix -c "$D/postfix" start; } >> "$D/logs/postfix.stderr" 2>&1 || { stop_servers; return 1; }
  wait_banner "$SMTP_PORT" "220" 10 && wait_port "$SMTPS_PORT" 5 || { stop_servers; return 1; }
}

start() {
  if [[ -d $dir ]] && alive "$dir/dovecot.pid"; then echo "mailtest: already running for $dir" >&2; exit 1; fi
  setup
  local t0 base attempt
  t0=$(now_ms)
  for attempt in 1 2 3 4 5 6 7 8; do
    if [[ -n ${MAILTEST_PORT_BASE:-} ]]; then base=$MAILTEST_PORT_BASE
    else base=$(( 20000 + (RANDOM * 32768 + RANDOM) % 39000 )); fi
    set_ports "$base"
    ports_free || continue
    if start_once; then
      if [[ ${MAILTEST_POP3_ONLY:-0} == 1 ]]; then
        echo "mailtest: up in $(( $(now_ms) - t0 )) ms (POP3 $POP3_PORT, POP3S $POP3S_PORT; no SMTP)"
      else
        echo "mailtest: up in $(( $(now_ms) - t0 )) ms (POP3 $POP3_PORT, POP3S $POP3S_PORT, SMTP $SMTP_PORT, SMTPS $SMTPS_PORT)"
      fi
      return 0
    fi
    echo "mailtest: start on base $base failed (attempt $attempt)" >&2
    [[ -z ${MAILTEST_PORT_BASE:-} ]] || break
  done
  echo "mailtest: servers did not come up; see $D/logs" >&2
  tail -5 "$D/logs/dovecot.log" "$D/logs/postfix.log" >&2 2>/dev/null || true
  exit 1
}

# TERM both masters at once and wait until they are gone; a master that outlives 5 s
# gets KILL. Only the pids recorded for DIR are touched.
stop_servers() {
  local pids=() p
  p=$(sed 1q "$D/postfix-queue/pid/master.pid" 2>/dev/null | tr -d ' ' || true)
  [[ -n $p ]] && kill -0 "$p" 2>/dev/null && pids+=("$p")
  alive "$D/dovecot.pid" && pids+=("$(cat "$D/dovecot.pid")")
  ((${#pids[@]})) || { rm -f "$D/dovecot.pid"; return 0; }
  kill -TERM "${pids[@]}" 2>/dev/null || true
  local i left
  for ((i = 0; i < 100; i++)); do
    left=0
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && left=1; done
    ((left)) || break
    sleep 0.05
  done
  for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && kill -KILL "$p" 2>/dev/null || true; done
  rm -f "$D/dovecot.pid"
}

stop() { D=$(cd "$dir" && pwd); stop_servers; }

status() {
  D=$(cd "$dir" && pwd)
  alive "$D/dovecot.pid" && echo "dovecot: running (pid $(cat "$D/dovecot.pid"))" || echo "dovecot: stopped"
  if [[ -f $D/postfix-queue/pid/master.pid ]] && postfix -c "$D/postfix" status >/dev/null 2>&1; then
    echo "postfix: running"; else echo "postfix: stopped"; fi
}

seed() {  # DIR USER COUNT: small messages straight into the maildir's new/
  D=$(cd "$dir" && pwd)
  local user=${3:?user} count=${4:?count} md i now date stage
  md="$D/mail/$user/Maildir"; now=$(date +%s); date=$(date -R -d "@$now")
  [[ -d $md/new ]] || { echo "mailtest: no maildir for $user" >&2; exit 1; }
  # Written under tmp/, then renamed into new/ in one go: the server never sees half files.
  stage=$(mktemp -d "$md/tmp/seed.XXXXXX")
  for ((i = 1; i <= count; i++)); do
    printf 'From: seed@%s\r\nTo: %s@%s\r\nSubject: seeded message %d\r\nMessage-ID: <seed-%d-%d@%s>\r\nDate: %s\r\n\r\nThis is seeded message number %d.\r\n' \
      "$DOMAIN" "$user" "$DOMAIN" "$i" "$now" "$i" "$DOMAIN" "$date" "$i" > "$stage/$now.M${i}P$$.mailtest"
  done
  chown -R "$(stat -c %u:%g "$md")" "$stage"
  find "$stage" -type f -exec mv -t "$md/new/" {} +
  rmdir "$stage"
}

clear_box() {  # DIR USER
  D=$(cd "$dir" && pwd)
  local md="$D/mail/${3:?user}/Maildir"
  [[ -d $md ]] || { echo "mailtest: no maildir for $3" >&2; exit 1; }
  find "$md/new" "$md/cur" -type f -delete
}

# The fixture's env file: ENVFILE, or with per-run, ENVFILE.run-<the caller's process id>.
fixture_envfile() {  # ENVFILE [per-run]
  case ${2:-} in
    "") echo "$1" ;;
    per-run) echo "$1.run-$PPID" ;;
    *) echo "mailtest: unknown fixture option $2" >&2; exit 2 ;;
  esac
}

fixture_start() {  # ENVFILE [per-run]
  local envfile d
  envfile=$(fixture_envfile "$dir" "${1:-}")
  mkdir -p "$(dirname "$envfile")"
  d=$(mktemp -d /tmp/vt-mailtest.XXXXXX)
  dir=$d start
  cp "$d/ports.env" "$envfile"
  # A test run that is killed never reaches fixture-stop: a watchdog stops these servers
  # after an hour all the same (fixture-stop ends the watchdog first).
  setsid bash -c "sleep 3600; '$here/mailtest-servers.sh' stop '$d'; rm -rf '$d'
    grep -qx 'MAILTEST_DIR=$d' '$envfile' 2>/dev/null && rm -f '$envfile'" >/dev/null 2>&1 </dev/null &
  echo $! > "$d/watchdog.pid"
}

fixture_stop() {  # ENVFILE [per-run]
  local envfile d
  envfile=$(fixture_envfile "$dir" "${1:-}")
  [[ -f $envfile ]] || return 0
  d=$(sed -n 's/^MAILTEST_DIR=//p' "$envfile")
  if [[ -n $d && -d $d && $d == /tmp/vt-mailtest.* ]]; then
    local w
    w=$(cat "$d/watchdog.pid" 2>/dev/null || true)
    [[ -n $w ]] && kill -TERM -- "-$w" 2>/dev/null || true
    dir=$d stop
    rm -rf "$d"
  fi
  rm -f "$envfile"
}

case $cmd in
  start) start ;;
  stop) stop ;;
  status) status ;;
  seed) seed "$@" ;;
  clear) clear_box "$@" ;;
  fixture-start) fixture_start "${3:-}" ;;
  fixture-stop) fixture_stop "${3:-}" ;;
  *) echo "unknown command $cmd" >&2; exit 2 ;;
esac
