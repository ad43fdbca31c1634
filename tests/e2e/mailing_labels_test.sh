#!/usr/bin/env bash
# Mailing labels end to end: three cards in the card file, Mailing > City,
# the key "b" typed in lower case; the two labels (Baltimore with a blank
# state, Boston with a blank company) reach a file printer byte for byte,
# and the repeat question prints the same two again as a second job.
#   $1 = the built program; morvane-cards lies beside it.
set -euo pipefail

prog=$(readlink -f "$1")
cards=$(dirname "$prog")/morvane-cards
work=$(mktemp -d)
sock=morvane-labels-$$
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  tmux -L "$sock" capture-pane -p -t main >&2 2>/dev/null || true
  exit 1
}

# Waits until the screen shows the text (at most 10 s).
wait_for() {
  for _ in $(seq 100); do
    if tmux -L "$sock" capture-pane -p -t main | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  fail "the screen never showed: $1"
}

keys() { tmux -L "$sock" send-keys -t main "$@"; }

cd "$work"
printf '%s\n' \
  'HEADING1,HEADING2,ADDRESS,CITY,STATE,ZIP,COMMENTS,COMMENTS2,PHONE1,PHONE2' \
  'Zed Zimmer,Acme Tools,1 Lake St,Chicago,IL,60601,,,555-0101,' \
  'Ann Adams,,22 Elm Rd,Boston,MA,02134,,,555-0102,' \
  'Bea Brown,Brown & Sons,4 Bay Ct,Baltimore,,21201,,,555-0103,' > cards.csv
"$cards" import --format csv --create cards.csv > /dev/null

tmux -f /dev/null -L "$sock" new-session -d -s main -x 80 -y 25 \
  -e TERM=tmux-256color -e LANG=C.UTF-8 -e MORVANE_PRINTER="$work/labels.txt" \
  "cd '$work' && '$prog'"
tmux -L "$sock" set -g status off > /dev/null
tmux -L "$sock" set -s escape-time 10 > /dev/null

wait_for "Press any Key."
keys x
wait_for "records in data-base"
keys Right Right Right   # Create -> Mailing
wait_for "Street Address"
keys Down Down Down Enter  # City
wait_for "Be sure labels are aligned. and follow prompts below."
keys x
wait_for "Which City?"
keys b Enter
wait_for "2  labels were printed."
wait_for "Print same label(s) again? (Y/N)"

one_run=$'\r\nBEA BROWN\r\nBROWN & SONS\r\n4 BAY CT\r\nBALTIMORE,   21201\r\n\r\n'
one_run+=$'\r\nANN ADAMS\r\n22 ELM RD\r\nBOSTON, MA  02134\r\n\r\n\r\n'
expected="$work/expected.txt"
printf '%s' "$one_run" > "$expected"
cmp "$expected" labels.txt || fail "the labels differ from the expected bytes"

keys y
for _ in $(seq 100); do
  [ "$(stat -c %s labels.txt)" -ge $((2 * ${#one_run})) ] && break
  sleep 0.1
done
wait_for "Print same label(s) again? (Y/N)"
printf '%s%s' "$one_run" "$one_run" > "$expected"
cmp "$expected" labels.txt || fail "the repeated labels differ from the expected bytes"
tmux -L "$sock" capture-pane -p -t main | grep -qF " 2  labels were printed." ||
  fail "the repeat does not report its own count"

keys n
wait_for "records in data-base"
echo "PASS"
