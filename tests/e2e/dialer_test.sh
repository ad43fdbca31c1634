#!/usr/bin/env bash
# Dialing end to end: COM2 is chosen through Utilities > Configure Modem
# Port (cfgport.dat then holds "2", CR, CR, LF); COM2 is a pseudo-terminal
# standing in for the modem. A card is looked up, F9 dials its first number
# and a key hangs up: the modem side reads exactly "ATDT", the twenty
# characters of the number, CR, "ATH". The next start names COM 2.
#   $1 = the built program; morvane-cards lies beside it.
. "$(dirname "$0")/lib.sh"

command -v python3 > /dev/null || { echo "SKIP: python3 is needed for the modem side"; exit 0; }

# The modem: a pseudo-terminal whose far side copies every byte to a file.
python3 - "$E2E_DIR/modem.path" "$E2E_DIR/modem.bytes" <<'PY' &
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
PY
modem_pid=$!
trap 'kill "$modem_pid" 2>/dev/null; e2e_cleanup' EXIT
for _ in $(seq 100); do [ -f "$E2E_DIR/modem.path" ] && break; sleep 0.05; done
[ -f "$E2E_DIR/modem.path" ] || e2e_fail "no pseudo-terminal for the modem"
MORVANE_COM2=$(cat "$E2E_DIR/modem.path")
export MORVANE_COM2

cards=$(dirname "$(realpath -- "$1")")/morvane-cards
printf '%s\n' \
  'HEADING1,HEADING2,ADDRESS,CITY,STATE,ZIP,COMMENTS,COMMENTS2,PHONE1,PHONE2' \
  'Ann Adams,,22 Elm Rd,Boston,MA,02134,,,1 (800) 555-0102,555-9999' > "$E2E_DIR/cards.csv"
(cd "$E2E_DIR" && "$cards" import --format csv --create cards.csv > /dev/null) ||
  e2e_fail "the cards could not be imported"

e2e_start "$1"
e2e_wait_text "Press any Key."
e2e_keys x
e2e_wait_text "records in data-base"

# Utilities > Configure Modem Port, then COM2.
e2e_keys Right Right Right Right   # Create -> Utilities
e2e_wait_text "Configure Modem Port"
e2e_keys Down Down Down Enter
e2e_wait_text " Enter Com port number (1 - 4) for modem configuration. " 12
e2e_keys 2
e2e_wait_text " CONFIGURATION SAVED... " 14
e2e_wait_text "You have selected COM  2 " 12
[ "$(od -An -tx1 "$E2E_DIR/cfgport.dat" | tr -d ' \n')" = "320d0d0a" ] ||
  e2e_fail "cfgport.dat is not 2, CR, CR, LF"
e2e_keys x
e2e_wait_text "records in data-base"

# Look-up > Contact, "ann", F9 on the card, a key to hang up.
e2e_keys Right   # the menu starts on Create again: -> Look-up
e2e_wait_text "STREET ADDRESS"
e2e_keys Enter
e2e_keys a n n Enter
e2e_wait_text "ANN ADAMS"
e2e_keys F9
e2e_wait_text "PICK UP PHONE HANDSET TO TALK...Then"
e2e_keys x
deadline=$((SECONDS + E2E_TIMEOUT))
until grep -q "ATH" "$E2E_DIR/modem.bytes" 2> /dev/null; do
  ((SECONDS <= deadline)) || e2e_fail "no hang-up reached the modem"
  sleep 0.05
done
expected="ATDT1 (800) 555-0102    "$'\r'"ATH"
[ "$(cat "$E2E_DIR/modem.bytes")" = "$expected" ] ||
  e2e_fail "the modem read: $(od -c "$E2E_DIR/modem.bytes")"
e2e_keys Escape
e2e_wait_text "records in data-base"

# The next start names the port.
_e2e_tmux kill-server
e2e_start "$1"
e2e_wait_text " COM Port 2 has been selected..." 19
echo "PASS"
