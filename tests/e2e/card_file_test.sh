#!/usr/bin/env bash
# The card file end to end: three cards written through the form (one typed
# in lower case), a look-up by a two-letter key in lower case that walks its
# matches, an edit that renames a card and a look-up that finds it under the
# new name, a browse of all cards in name order; the cards are in
# Listings.dat afterwards and still there after a restart.
#   $1 = the built program; morvane-cards lies beside it.
. "$(dirname "$0")/lib.sh"

cards_tool=$(dirname "$(realpath -- "$1")")/morvane-cards

# The menu is open on Create, "Write new record": write one card.
write_card() {
  e2e_wait_text "Write new record"
  e2e_keys Enter
  e2e_wait_text " Press <Esc> to save this record. " 20
  local first=1 f
  for f in "$@"; do
    ((first)) || e2e_keys Enter
    first=0
    [ -n "$f" ] && e2e_type "$f"
  done
  e2e_keys Escape
  e2e_wait_text "records in data-base"
}

# The card display shows NAME as its contact (row 4, value from column 23).
expect_card_name() {
  e2e_wait_text "       Contact:  $(printf '%-20s' "$1")" 4
}

e2e_start "$1"
e2e_wait_text "Press any Key." 24
e2e_keys x

write_card "Ann Adams" "Acme Tools" "1 Main St" "Boston" "MA" "02101" "" "" "555-0101"
write_card "annette baker" "bolt co" "" "salem" "or" "" "likes tea" "" "555-0202" "555-0203"
write_card "Bob Carter" "" "" "Austin" "TX"

# Look-up > Contact by "an": both AN cards in name order, then the desktop.
e2e_keys Right
e2e_wait_text "STREET ADDRESS"
e2e_keys Enter
e2e_wait_text " Which Contact? " 12
e2e_type "an"
e2e_keys Enter
expect_card_name "ANN ADAMS"
e2e_wait_text "       Company:  ACME TOOLS" 5
e2e_wait_text "   Press <Enter> for next match - <Esc> to Exit.  " 22
e2e_wait_text " PRESS F4 to EDIT THIS RECORD." 24
e2e_keys Enter
expect_card_name "ANNETTE BAKER"
e2e_wait_text "      Comments:  LIKES TEA" 10
e2e_keys Enter
e2e_wait_text "records in data-base"

# Look-up "bob", F4, the name typed over: the card is stored as ZED CARTER.
e2e_keys Right Right
e2e_wait_text "STREET ADDRESS"
e2e_keys Enter
e2e_wait_text " Which Contact? " 12
e2e_type "bob"
e2e_keys Enter
expect_card_name "BOB CARTER"
e2e_keys F4
e2e_wait_text " Press <Esc> to save this record. " 20
e2e_wait_text "     Contact Name:    BOB CARTER" 6
e2e_type "zed"
e2e_keys Escape
e2e_wait_text " File Updated. " 23
e2e_wait_text "records in data-base"

# Found under its new name.
e2e_keys Right Right
e2e_wait_text "STREET ADDRESS"
e2e_keys Enter
e2e_wait_text " Which Contact? " 12
e2e_type "ze"
e2e_keys Enter
expect_card_name "ZED CARTER"
e2e_wait_text "          City:  AUSTIN" 7
e2e_keys Escape
e2e_wait_text "records in data-base"

# Browse: every card in name order with the browse line. $@: the moves
# from the title the menu opens on to Browse.
browse_all() {
  e2e_keys "$@"
  e2e_wait_text "Browse the Data-base"
  e2e_keys Enter
  expect_card_name "ANN ADAMS"
  e2e_wait_text " Press any key to continue or <Esc> for menu. " 15
  e2e_keys Enter
  expect_card_name "ANNETTE BAKER"
  e2e_keys Space
  expect_card_name "ZED CARTER"
  e2e_keys Enter
  e2e_wait_text "records in data-base"
}
browse_all Right Right Right  # from HELP, where the menu opens after a look-up

# End the session.
e2e_end_at_help

# The cards are in Listings.dat, in upper case.
csv=$("$cards_tool" export --format csv --db "$E2E_DIR/Listings.dat") || e2e_fail "export failed"
[ "$(printf '%s\n' "$csv" | wc -l)" = 4 ] || e2e_fail "expected three cards, got: $csv"
printf '%s\n' "$csv" | grep -q '^ANN ADAMS,ACME TOOLS,1 MAIN ST,BOSTON,MA,02101,,,555-0101,' ||
  e2e_fail "first card: $csv"
printf '%s\n' "$csv" | grep -q '^ANNETTE BAKER,BOLT CO,,SALEM,OR,,LIKES TEA,,555-0202,555-0203' ||
  e2e_fail "lower-case card: $csv"
printf '%s\n' "$csv" | grep -q '^ZED CARTER,,,AUSTIN,TX,' || e2e_fail "edited card: $csv"
printf '%s\n' "$csv" | grep -q 'BOB' && e2e_fail "the old name is still stored: $csv"

# A restart in the same directory shows the same cards.
e2e_restart "$1"
e2e_past_title
e2e_wait_text "Write new record"
browse_all Right Right  # from Create, where the first menu of a run opens
echo "PASS: card file"
