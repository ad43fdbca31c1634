#!/usr/bin/env bash
# Mailing labels end to end: three cards in the card file, Mailing > City,
# the key "b" typed in lower case; the two labels (Baltimore with a blank
# state, Boston with a blank company) reach a file printer byte for byte,
# and the repeat question prints the same two again as a second run.
#   $1 = the built program; morvane-cards lies beside it.
. "$(dirname "$0")/lib.sh"

e2e_import_cards "$1" \
  'Zed Zimmer,Acme Tools,1 Lake St,Chicago,IL,60601,,,555-0101,' \
  'Ann Adams,,22 Elm Rd,Boston,MA,02134,,,555-0102,' \
  'Bea Brown,Brown & Sons,4 Bay Ct,Baltimore,,21201,,,555-0103,'

e2e_start "$1"
e2e_past_title
e2e_keys Right Right Right   # Create -> Mailing
e2e_wait_text "Street Address"
e2e_keys Down Down Down Enter  # City
e2e_wait_text "Be sure labels are aligned. and follow prompts below." 10
e2e_keys x
e2e_wait_text "Which City?" 12
e2e_keys b Enter
e2e_wait_text " 2  labels were printed." 20
e2e_wait_text "Print same label(s) again? (Y/N)" 22

one_run=$'\r\nBEA BROWN\r\nBROWN & SONS\r\n4 BAY CT\r\nBALTIMORE,   21201\r\n\r\n'
one_run+=$'\r\nANN ADAMS\r\n22 ELM RD\r\nBOSTON, MA  02134\r\n\r\n\r\n'
expected="$E2E_DIR/expected.txt"
printf '%s' "$one_run" > "$expected"
cmp "$expected" "$E2E_PRINTER" || e2e_fail "the labels differ from the expected bytes"

e2e_keys y
deadline=$((SECONDS + E2E_TIMEOUT))
while (($(stat -c %s "$E2E_PRINTER") < 2 * ${#one_run})); do
  ((SECONDS <= deadline)) || e2e_fail "the repeat printed nothing"
  sleep 0.05
done
e2e_wait_text "Print same label(s) again? (Y/N)" 22
printf '%s%s' "$one_run" "$one_run" > "$expected"
cmp "$expected" "$E2E_PRINTER" || e2e_fail "the repeated labels differ from the expected bytes"
e2e_wait_text " 2  labels were printed." 20

e2e_keys n
e2e_wait_text "records in data-base"
echo "PASS"
