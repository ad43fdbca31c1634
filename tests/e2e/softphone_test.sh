#!/usr/bin/env bash
# Dialing through a real softphone: baresip (its control port ctrl_tcp, a
# private configuration folder) calls a SIP test peer (sipp's built-in
# answering scenario) on 127.0.0.1, each on free ports. F9 on a looked-up
# card dials the card's number with its dialable characters only: the peer
# receives the INVITE for it and answers; the hang-up key ends the call: the
# peer receives the BYE. Then, with the softphone no longer running, the
# same dial gives the failure report on row 24. Last, a command of the
# test's own stands for the telephone and gets the second number.
#   $1 = the built program; morvane-cards lies beside it.
. "$(dirname "$0")/lib.sh"

for tool in baresip sipp python3; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done

SIPP_PID= BARESIP_PID=
trap 'kill $SIPP_PID $BARESIP_PID 2>/dev/null; e2e_cleanup' EXIT

# Three free ports: the peer's SIP (UDP), the softphone's SIP (UDP) and its
# control port (TCP).
read -r PEER_PORT PHONE_PORT CONTROL_PORT < <(python3 - <<'PY'
import socket
ports = []
keep = []
for kind in (socket.SOCK_DGRAM, socket.SOCK_DGRAM, socket.SOCK_STREAM):
    s = socket.socket(socket.AF_INET, kind)
    s.bind(("127.0.0.1", 0))
    keep.append(s)
    ports.append(s.getsockname()[1])
print(*ports)
PY
)

# The peer: answers one call and logs every SIP message it gets.
sipp -sn uas -i 127.0.0.1 -p "$PEER_PORT" -m 1 -trace_msg -message_file "$E2E_DIR/sip.log" -nostdin \
  > "$E2E_DIR/sipp.out" 2>&1 &
SIPP_PID=$!

# The softphone, in a folder of its own: one account on the peer's address
# without registration (a bare number is completed with its domain).
mkdir -p "$E2E_DIR/baresip"
echo "<sip:desk@127.0.0.1:$PEER_PORT>;regint=0" > "$E2E_DIR/baresip/accounts"
cat > "$E2E_DIR/baresip/config" <<CONFIG
sip_listen      127.0.0.1:$PHONE_PORT
audio_player    aufile,$E2E_DIR/heard.wav
audio_source    ausine,440
ausrc_srate     48000
ausrc_channels  2
module_path     /usr/lib/baresip/modules
module          g711.so
module          ausine.so
module          aufile.so
module          ctrl_tcp.so
module_app      account.so
module_app      menu.so
ctrl_tcp_listen 127.0.0.1:$CONTROL_PORT
CONFIG
baresip -f "$E2E_DIR/baresip" < /dev/null > "$E2E_DIR/baresip.out" 2>&1 &
BARESIP_PID=$!
for _ in $(seq 100); do
  (exec 3<> "/dev/tcp/127.0.0.1/$CONTROL_PORT") 2> /dev/null && break
  sleep 0.05
done
(exec 3<> "/dev/tcp/127.0.0.1/$CONTROL_PORT") 2> /dev/null ||
  e2e_fail "baresip's control port did not open: $(cat "$E2E_DIR/baresip.out")"

# e2e_wait_sip TEXT: the peer has logged a message holding TEXT.
e2e_wait_sip() {
  local deadline=$((SECONDS + E2E_TIMEOUT))
  until grep -qF -- "$1" "$E2E_DIR/sip.log" 2> /dev/null; do
    ((SECONDS <= deadline)) || e2e_fail "the peer got no \"$1\": $(cat "$E2E_DIR/sip.log" 2>/dev/null)"
    sleep 0.05
  done
}

e2e_import_cards "$1" \
  'Ann Adams,,22 Elm Rd,Boston,MA,02134,,,+1 (555) 0199-77,555-9999'
export MORVANE_PHONE="baresip:127.0.0.1:$CONTROL_PORT"
e2e_start "$1"
e2e_past_title

# Look-up > Contact, "ann", F9 on the card.
e2e_keys Right
e2e_wait_text "STREET ADDRESS"
e2e_keys Enter
e2e_keys a n n Enter
e2e_wait_text "ANN ADAMS"
card=$(e2e_screen)
e2e_keys F9
e2e_wait_text "TALK ON THE SOFTPHONE...Then Press a key"
e2e_wait_sip "INVITE sip:+1555019977@127.0.0.1:$PEER_PORT SIP/2.0"
e2e_wait_sip "ACK sip:"   # the peer answered: the call is up
grep -q "^BYE" "$E2E_DIR/sip.log" && e2e_fail "the call ended before the hang-up key"

# The hang-up key: the call ends, the card shows again as it was.
e2e_keys x
e2e_wait_sip "BYE sip:"
e2e_wait_gone "TALK ON THE SOFTPHONE"
e2e_same_screen "$card" "after the hang-up"

# The softphone is gone: the same dial tells so on row 24, as the modem's
# report does (it stays there, over the card's last prompt line, as the
# modem's does); the card and its prompts are there beneath it and the
# look-up goes on.
kill "$BARESIP_PID"
wait "$BARESIP_PID" 2> /dev/null
BARESIP_PID=
e2e_keys F9
e2e_wait_text "CHECK YOUR SOFTPHONE... nothing answers at 127.0.0.1:$CONTROL_PORT" 24
diff <(echo "$card" | sed '24d') <(e2e_screen | sed '24d') > /dev/null ||
  e2e_fail "the card is not as it was beneath the failure report"
e2e_keys Escape
e2e_wait_text "records in data-base"

# A command instead: one of the test's own that keeps its arguments. F10
# dials the second number; the command gets it inside one argument.
cat > "$E2E_DIR/recorder" <<'SCRIPT'
#!/bin/sh
for a in "$@"; do printf '%s\n' "$a"; done > "$(dirname "$0")/args"
SCRIPT
chmod +x "$E2E_DIR/recorder"
export MORVANE_PHONE="'$E2E_DIR/recorder' --share tel:{number}"
e2e_restart "$1"
e2e_past_title
e2e_keys Right
e2e_wait_text "STREET ADDRESS"
e2e_keys Enter
e2e_keys a n n Enter
e2e_wait_text "ANN ADAMS"
e2e_keys F10
e2e_wait_text "TAKE THE CALL ON YOUR PHONE...Then Press"
for _ in $(seq 100); do [ -s "$E2E_DIR/args" ] && break; sleep 0.05; done
[ "$(cat "$E2E_DIR/args" 2>/dev/null)" = $'--share\ntel:5559999' ] ||
  e2e_fail "the command got: $(cat "$E2E_DIR/args" 2>/dev/null)"
e2e_keys x
e2e_wait_gone "TAKE THE CALL ON YOUR PHONE"
e2e_wait_text "ANN ADAMS"
echo "PASS"
