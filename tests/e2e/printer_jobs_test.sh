#!/usr/bin/env bash
# What reached the printer, told truly:
# - a printer command that starts reading late (a shortened "sleep 9; cat")
#   makes the label run wait with a notice, and every label arrives and is
#   counted; Escape during such a wait reports the labels that went out,
#   and exactly those whole labels reach the command;
# - the default printer "lp" on a machine with no printer set up fails: the
#   labels and the calculator's tape say so in its own words, and its
#   standard error never reaches the screen by itself;
# - control bytes stored in a card reach the printer as blanks.
#   $1 = the built program; morvane-cards lies beside it.
. "$(dirname "$0")/lib.sh"

program=$1
cards=()
for ((i = 1; i <= 1000; i++)); do
  cards+=("$(printf 'Card%04d,Company Name %04d,%04d Main Street,Springfield,IL,62701,,,555-0100,' \
    "$i" "$i" "$i")")
done
label_bytes=$(printf '\r\nCARD0001\r\nCOMPANY NAME 0001\r\n0001 MAIN STREET\r\nSPRINGFIELD, IL  62701\r\n\r\n' | wc -c)

# print_all: Mailing > Contact, every card.
print_all() {
  e2e_past_title
  e2e_keys Right Right Right
  e2e_wait_text "Street Address"
  e2e_keys Enter
  e2e_wait_text "Be sure labels are aligned. and follow prompts below." 10
  e2e_keys x
  e2e_wait_text "Which Contact?" 12
  e2e_keys Enter
}

# ---- a printer that reads late: the run waits and every label counts ----
e2e_import_cards "$program" "${cards[@]}"
out=$E2E_DIR/late-out.txt
E2E_PRINTER="|sleep 3; cat > $out"
e2e_start "$program"
print_all
e2e_wait_text "<Esc> to stop" 17
e2e_wait_text "Waiting for the printer" 16
E2E_TIMEOUT=30 e2e_wait_text " 1000  labels were printed." 20
[ "$(stat -c %s "$out")" -eq $((1000 * label_bytes)) ] ||
  e2e_fail "the printer got $(stat -c %s "$out") bytes, not 1000 labels of $label_bytes"
e2e_keys n
e2e_wait_text "records in data-base"

# ---- Escape while it takes nothing: the labels that went out, whole ----
out=$E2E_DIR/stopped-out.txt
E2E_PRINTER="|sleep 3; cat > $out"
e2e_restart "$program"
print_all
e2e_wait_text "<Esc> to stop" 17
e2e_keys Escape
e2e_wait_text "THE PRINTER STOPPED" 14
report=$(e2e_row 20)
went=$(sed -n 's/^ *\([0-9][0-9]*\)  labels went out to the printer\..*/\1/p' <<<"$report")
[ -n "$went" ] && ((went > 0 && went < 1000)) || e2e_fail "no count of the labels that went out: $report"
e2e_wait_text "Print same label(s) again? (Y/N)" 22
deadline=$((SECONDS + 10))
while [ ! -s "$out" ] || [ "$(stat -c %s "$out")" -lt $((went * label_bytes)) ]; do
  ((SECONDS <= deadline)) || break
  sleep 0.1
done
sleep 0.3
[ "$(stat -c %s "$out")" -eq $((went * label_bytes)) ] ||
  e2e_fail "the report says $went labels, the printer got $(stat -c %s "$out") bytes"
e2e_keys n
e2e_wait_text "records in data-base"

# ---- the default printer, lp, with no printer set up ----
e2e_fresh
e2e_import_cards "$program" 'Ann Adams,,22 Elm Rd,Boston,MA,02134,,,555-0102,'
mkdir "$E2E_DIR/bin"
printf '#!/bin/sh\necho "lp: Error - No default destination." >&2\nexit 1\n' > "$E2E_DIR/bin/lp"
chmod +x "$E2E_DIR/bin/lp"
saved_path=$PATH
export PATH="$E2E_DIR/bin:$PATH"
E2E_PRINTER=""   # unset: the default choice
e2e_start "$program"
export PATH=$saved_path
print_all
e2e_wait_text "THE PRINTER FAILED" 14
e2e_wait_text "lp: Error - No default destination." 15
e2e_wait_text " 0  labels were printed." 20
[ "$(e2e_capture | grep -c 'No default destination')" -eq 1 ] ||
  e2e_fail "the spooler's standard error reached the screen by itself"
e2e_keys n
e2e_wait_text "records in data-base"

# The calculator's tape on the same printer.
e2e_keys F5
e2e_wait_text "Calculator"
e2e_keys F7
e2e_wait_text "Print"
e2e_keys 1 +
sleep 0.5   # lp has given up by now; the next line of the tape finds it out
e2e_keys 2 Enter
e2e_wait_text "THE PRINTER FAILED: lp: Error - No"
e2e_wait_text "default destination."
[ "$(e2e_capture | grep -c 'No default destination')" -le 1 ] ||
  e2e_fail "the spooler's standard error reached the screen by itself"
e2e_keys x
e2e_wait_gone "THE PRINTER FAILED"
e2e_wait_text "(A)nother / (Q)uit"
e2e_keys q
e2e_wait_gone "Calculator"

# ---- control bytes in a card ----
e2e_fresh
e2e_import_cards "$program" 'Ann Adams,,22 Elm Rd,Boston,MA,02134,,,555-0102,'
hex() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }
sqlite3 "$E2E_DIR/Listings.dat" "
  INSERT INTO Name(HEADING1, HEADING2, ADDRESS, CITY, STATE, ZIP, COMMENTS, COMMENTS2, PHONE1, PHONE2)
  VALUES(x'$(hex $'BOB\e[2J\eP1;2q')', x'$(hex $'\a\b\t')', x'$(hex $'1\x7f2 \x1b]0;T\x07ST')',
         x'$(hex $'X\rY\nZ')', x'$(hex $'\x0c\x0b')', x'$(hex $'\x01\x1f')', '', '', '', '');" ||
  e2e_fail "sqlite3 failed"
e2e_start "$program"
print_all
e2e_wait_text "labels were printed." 20
e2e_keys n
e2e_wait_text "records in data-base"
controls=$(tr -d '\r\n' < "$E2E_PRINTER" | LC_ALL=C tr -d '\040-\176\200-\377' | wc -c)
[ "$controls" -eq 0 ] || e2e_fail "$controls control bytes reached the printer"
# Bytes another program stored show as the glyphs the desk shows for them,
# in UTF-8 like every label.
grep -qF "BOB←[2J←P1;2Q" "$E2E_PRINTER" || e2e_fail "the card's text did not print as its glyphs: $(cat -v "$E2E_PRINTER")"
echo "PASS"
