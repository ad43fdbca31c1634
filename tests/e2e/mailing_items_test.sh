#!/usr/bin/env bash
# Every Mailing item prints the labels of the cards whose own field begins
# with the typed key: for each of the ten items a key that only one card's
# field begins with prints that one card's label to the file printer.
# Escape at the alignment notice goes back to the menu without printing.
#   $1 = the built program; morvane-cards lies beside it.
. "$(dirname "$0")/lib.sh"

e2e_import_cards "$1" \
  'Ann Adams,Acme Tools,1 Elm St,Boston,MA,02101,Likes tea,Call after 5,555-0101,555-0102' \
  'Bob Brown,Bolt Co,2 Oak Ave,Chicago,IL,60601,No sales,Vip,555-0201,555-0202' \
  'Cat Carter,Core Llc,3 Pine Rd,Dallas,TX,75201,Send card,Old friend,555-0301,555-0302'

label=$'\r\nBOB BROWN\r\nBOLT CO\r\n2 OAK AVE\r\nCHICAGO, IL  60601\r\n\r\n'

e2e_start "$1"
e2e_wait_text "Press any Key." 24
e2e_keys x
e2e_wait_text "Write new record" 3

# Escape at the notice: nothing printed, the menu again (still on Create).
e2e_keys Right Right Right
e2e_wait_text "Street Address" 5
e2e_keys Enter
e2e_wait_text "Be sure labels are aligned. and follow prompts below." 10
e2e_keys Escape
e2e_wait_text "Write new record" 3
[ ! -s "$E2E_PRINTER" ] || e2e_fail "Escape at the notice printed: $(cat "$E2E_PRINTER")"

n=0
for item in "Contact:bob" "Company:bol" "Street Address:2 o" "City:chi" "State:il" "Zip:606" \
            "Comments:no s" "Comments2:vi" "Phone# 1:555-02" "Phone# 2:555-02"; do
  n=$((n + 1))
  e2e_keys Right Right Right   # Mailing leaves the menu on Create
  e2e_wait_text "Street Address" 5
  for ((i = 1; i < n; i++)); do e2e_keys Down; done
  e2e_keys Enter
  e2e_wait_text "Be sure labels are aligned. and follow prompts below." 10
  e2e_keys x
  e2e_wait_text "Which ${item%%:*}? " 12
  e2e_type "${item#*:}"
  e2e_keys Enter
  e2e_wait_text " 1  labels were printed." 20
  e2e_wait_text "Print same label(s) again? (Y/N)" 22
  expected=""
  for ((i = 0; i < n; i++)); do expected+=$label; done
  printf '%s' "$expected" > "$E2E_DIR/expected.txt"
  cmp -s "$E2E_DIR/expected.txt" "$E2E_PRINTER" ||
    e2e_fail "after item $n (${item%%:*}) the printer holds: $(od -c "$E2E_PRINTER" | tail -5)"
  e2e_keys n
  e2e_wait_text "Write new record" 3
done

e2e_end_session
echo "PASS: mailing items"
