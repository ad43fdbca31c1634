#!/usr/bin/env bash
# Every Look-up item finds its card by the beginning of its own field: for
# each of the ten items a key that only one card's field begins with shows
# that card, and Enter past the last match goes back to the desktop. F10 on
# a shown card dials the second number into a pseudo-terminal standing in
# for the modem; F3 typed on a shown card configures the port once a key is
# typed and starts a fresh menu (the look-up is abandoned).
#   $1 = the built program; morvane-cards lies beside it.
. "$(dirname "$0")/lib.sh"

# The modem, on COM1.
e2e_modem 1

e2e_import_cards "$1" \
  'Ann Adams,Acme Tools,1 Elm St,Boston,MA,02101,Likes tea,Call after 5,555-0101,555-0102' \
  'Bob Brown,Bolt Co,2 Oak Ave,Chicago,IL,60601,No sales,Vip,555-0201,555-0202' \
  'Cat Carter,Core Llc,3 Pine Rd,Dallas,TX,75201,Send card,Old friend,555-0301,555-0302'

e2e_start "$1"
e2e_past_title
e2e_wait_text "Write new record" 3

# item LABEL KEY: from the menu (open on any title), Look-up's item n
# (counted from 1) with KEY typed at " Which LABEL? "; BOB BROWN shows.
n=0
look_up() {
  local label=$1 key=$2 title
  n=$((n + 1))
  # The menu opens on Create at the start, on HELP after a look-up.
  title=$(e2e_row 3)
  if [ "${title:11:20}" = "│ Write new record │" ]; then e2e_keys Right; else e2e_keys Right Right; fi
  e2e_wait_text "STREET ADDRESS" 5
  local i
  for ((i = 1; i < n; i++)); do e2e_keys Down; done
  e2e_keys Enter
  e2e_wait_text " Which $label? " 12
  e2e_type "$key"
  e2e_keys Enter
  e2e_wait_text "       Contact:  BOB BROWN" 4
  e2e_wait_text " PRESS F4 to EDIT THIS RECORD." 24
}

look_up Contact bob
e2e_keys Enter   # no second BOB: the look-up ends
e2e_wait_text "records in data-base." 11
for item in "Company:bol" "Street Address:2 o" "City:chi" "State:il" "Zip:606" \
            "Comments:no s" "Comments2:vi" "Phone# 1:555-02" "Phone# 2:555-02"; do
  look_up "${item%%:*}" "${item#*:}"
  e2e_wait_text "          City:  CHICAGO" 7
  e2e_keys Enter
  e2e_wait_text "records in data-base." 11
done

# F10 on the shown card dials the second number; a key hangs up. The
# dialer's message boxes close leaving the card screen as it was.
n=0
look_up Contact bob
sleep 0.3
card=$(e2e_capture_colours)
e2e_keys F10
e2e_wait_text "PICK UP PHONE HANDSET TO TALK...Then"
e2e_keys x
e2e_expect_modem "ATDT$(printf '%-20s' 555-0202)"$'\r'"ATH"
e2e_wait_text "       Contact:  BOB BROWN" 4
e2e_wait_text " PRESS F4 to EDIT THIS RECORD." 24
e2e_wait_gone "PICK UP PHONE HANDSET"
sleep 0.3
[ "$(e2e_capture_colours)" = "$card" ] || {
  diff <(echo "$card") <(e2e_capture_colours) | head >&2
  e2e_fail "the card screen is not as it was before dialing"
}

# F3 on the shown card runs once a key is typed: the port question, COM 3,
# then a fresh menu; the look-up does not come back.
e2e_keys F3
sleep 0.3
e2e_wait_text "       Contact:  BOB BROWN" 4
e2e_keys Space
e2e_wait_text " Enter Com port number (1 - 4) for modem configuration. " 12
e2e_type 3
e2e_wait_text " PRESS ANY KEY..." 24
e2e_type x
e2e_wait_text "records in data-base." 11
e2e_wait_gone "BOB BROWN"
e2e_expect_cfgport 330d0d0a

# After a look-up the menu opens on HELP: Escape there asks the end question.
e2e_end_at_help
echo "PASS: look-up items"
