#!/usr/bin/env bash
# Keys typed ahead while the desk is busy arrive in one read: an Escape
# followed at once by Enter is two keys, not one Alt key. Three cards typed
# into the entry form in one write, each ended by Escape (store) and Enter
# (the menu's "Write new record" again), are three cards of their own.
#   $1 = the built program; morvane-cards lies beside it.
. "$(dirname "$0")/lib.sh"

program=$(realpath -- "$1")
cards_tool=$(dirname "$program")/morvane-cards

hex_of() { printf '%s' "$1" | od -An -tx1 | tr -s ' \n' ' '; }

e2e_start "$program"
e2e_past_title
e2e_wait_text "Write new record" 3
e2e_keys Enter
e2e_wait_text " Press <Esc> to save this record. " 20

# "LOOP 1" ESC CR "LOOP 2" ESC CR "LOOP 3" ESC, in one write.
# shellcheck disable=SC2046
e2e_hex $(hex_of "LOOP 1") 1b 0d $(hex_of "LOOP 2") 1b 0d $(hex_of "LOOP 3") 1b
e2e_wait_text "There are  3  records in data-base." 11
e2e_end_session

csv=$("$cards_tool" export --format csv --db "$E2E_DIR/Listings.dat") || e2e_fail "export failed"
names=$(printf '%s\n' "$csv" | tail -n +2 | cut -d, -f1 | sort | tr '\n' '|')
[ "$names" = "LOOP 1|LOOP 2|LOOP 3|" ] || e2e_fail "expected the cards LOOP 1, LOOP 2, LOOP 3, got: $csv"
echo "PASS: typed ahead"
