#!/usr/bin/env bash
# Dialing end to end: COM2 is chosen through Utilities > Configure Modem
# Port (cfgport.dat then holds "2", CR, CR, LF), COM2 is a pseudo-terminal
# standing in for the modem; a card is looked up, F9 dials its first number
# and a key hangs up. The modem side must read exactly "ATDT", the twenty
# characters of the number, CR, "ATH". A restart then names COM 2 on the
# splash.
#   $1 = the built program; morvane-cards lies beside it.
set -euo pipefail

prog=$(readlink -f "$1")
cards=$(dirname "$prog")/morvane-cards
work=$(mktemp -d)
sock=morvane-dialer-$$
modem_pid=
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  [ -n "$modem_pid" ] && kill "$modem_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  tmux -L "$sock" capture-pane -p -t main >&2 2>/dev/null || true
  exit 1
}

wait_for() {
  for _ in $(seq 100); do
    if tmux -L "$sock" capture-pane -p -t main | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  fail "the screen never showed: $1"
}

keys() { tmux -L "$sock" send-keys -t main "$@"; }

start() {
  tmux -f /dev/null -L "$sock" new-session -d -s main -x 80 -y 25 \
    -e TERM=tmux-256color -e LANG=C.UTF-8 -e MORVANE_COM2="$(cat "$work/modem.path")" \
    -e MORVANE_PRINTER="$work/printer.txt" "cd '$work' && '$prog'"
  tmux -L "$sock" set -g status off > /dev/null
  tmux -L "$sock" set -s escape-time 10 > /dev/null
}

command -v python3 > /dev/null || { echo "SKIP: python3 is needed for the modem side"; exit 0; }

# The modem: a pseudo-terminal whose far side copies every byte to a file.
python3 - "$work/modem.path" "$work/modem.bytes" <<'EOF' &
import os, pty, select, sys
master, line = pty.openpty()
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(os.ttyname(line))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
with open(sys.argv[2], "ab", buffering=0) as out:
    while True:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                out.write(os.read(master, 1024))
            except OSError:
                break
EOF
modem_pid=$!
for _ in $(seq 50); do [ -f "$work/modem.path" ] && break; sleep 0.1; done
[ -f "$work/modem.path" ] || fail "no pseudo-terminal for the modem"

cd "$work"
printf '%s\n' \
  'HEADING1,HEADING2,ADDRESS,CITY,STATE,ZIP,COMMENTS,COMMENTS2,PHONE1,PHONE2' \
  'Ann Adams,,22 Elm Rd,Boston,MA,02134,,,1 (800) 555-0102,555-9999' > cards.csv
"$cards" import --format csv --create cards.csv > /dev/null

start
wait_for "Press any Key."
keys x
wait_for "records in data-base"

# Utilities > Configure Modem Port, then COM2.
keys Right Right Right Right   # Create -> Utilities
wait_for "Configure Modem Port"
keys Down Down Down Enter
wait_for "Enter Com port number (1 - 4) for modem configuration."
keys 2
wait_for "CONFIGURATION SAVED..."
wait_for "You have selected COM  2"
[ "$(od -An -tx1 cfgport.dat | tr -d ' \n')" = "320d0d0a" ] || fail "cfgport.dat is not 2 CR CR LF"
keys x
wait_for "records in data-base"

# Look-up > Contact, "ann", F9 on the card, a key to hang up.
keys Right   # the menu starts on Create again: -> Look-up
wait_for "STREET ADDRESS"
keys Enter
wait_for "Contact"
keys a n n Enter
wait_for "ANN ADAMS"
keys F9
wait_for "PICK UP PHONE HANDSET TO TALK...Then"
keys x
for _ in $(seq 50); do
  grep -q "ATH" modem.bytes 2> /dev/null && break
  sleep 0.1
done
expected="ATDT1 (800) 555-0102    "$'\r'"ATH"
[ "$(cat modem.bytes)" = "$expected" ] ||
  fail "the modem read $(od -c modem.bytes | head -5)"
keys Escape
wait_for "records in data-base"

# The next start names the port.
tmux -L "$sock" kill-server
start
wait_for " COM Port 2 has been selected..."
echo "PASS"
