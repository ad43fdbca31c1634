#!/usr/bin/env bash
# The desk tools over the desktop: F5 opens the calculator, a short sum,
# Q, and the desktop is back cell for cell; F6 opens the calendar on this
# month, Enter twice pages two months on, Escape closes it and the desktop
# is back cell for cell, row 17 included; F7 prints the tape of a second
# sum; F3 from inside the calculator reconfigures the port and comes back to
# a fresh menu.
. "$(dirname "$0")/lib.sh"

e2e_start "$1"
e2e_past_title
sleep 0.3
before=$(e2e_desktop)

e2e_keys F5
e2e_wait_text "╡ Calculator ╞" 5
e2e_wait_text "╡ F7 for Printer ╞" 22
e2e_type "12+5"
e2e_keys Enter
e2e_wait_text "=         17.00" 9
e2e_wait_text "╡(A)nother / (Q)uit╞" 22
row8=$(e2e_row 8)
[ "${row8:32:15}" = "+          5.00" ] || e2e_fail "entry row 8: ${row8:32:15}"
e2e_type q
e2e_wait_gone "Calculator"
sleep 0.3
[ "$(e2e_desktop)" = "$before" ] || e2e_fail "the desktop is not as it was before the calculator"

month_name() { LC_ALL=C date -d "$(date +%Y-%m-15) $1 month" +%B; }
month_year() { LC_ALL=C date -d "$(date +%Y-%m-15) $1 month" +%Y; }

e2e_keys F6
e2e_wait_text " Su Mo Tu We Th Fr Sa" 6
e2e_wait_text " Press <Enter> to add 1 month - <Tab> to decrease 1 month." 17
e2e_wait_text "$(month_name 0)" 4
e2e_keys Enter
e2e_wait_text "$(month_name 1)" 4
e2e_keys Enter
e2e_wait_text "$(month_name 2)" 4
row4=$(e2e_row 4)
expected=$(printf ' %-10s %s    ' "$(month_name 2)" "$(month_year 2)")
[ "${row4:22:20}" = "$expected" ] || e2e_fail "month line: '${row4:22:20}', expected '$expected'"
e2e_keys Escape
e2e_wait_gone " Su Mo Tu We Th Fr Sa"
e2e_wait_gone "Press <Enter> to add 1 month"
# The box and the hint line are gone: the desktop is as it was.
sleep 0.3
[ "$(e2e_desktop)" = "$before" ] || e2e_fail "the desktop under the calendar is not as it was"

# F7 prints the tape: every number at column 12, every result from column 9
# ending in " *", lines ended by CR LF; the job is complete once Q closes.
e2e_keys F5
e2e_wait_text "╡ Calculator ╞" 5
e2e_keys F7
e2e_wait_text "═════╡ Print ╞═════" 22
e2e_type "12+5"
e2e_keys Enter
e2e_wait_text "=         17.00" 9
e2e_type q
e2e_wait_gone "╡ Calculator ╞"
printf '%s\r\n' "           $(printf '%13s' 12.00)" \
  "          $(printf '%14s' 12.00) *" \
  "        +  $(printf '%13s' 5.00)" \
  "        = $(printf '%14s' 17.00) *" >"$E2E_DIR/expected-tape.txt"
cmp -s "$E2E_DIR/expected-tape.txt" "$E2E_PRINTER" ||
  e2e_fail "the printed tape: $(od -c "$E2E_PRINTER" 2>&1 | head -12)"

# F3 inside the calculator configures the port and starts a fresh pass;
# nothing of the calculator is left open, so F5 opens it again.
e2e_keys F5
e2e_wait_text "╡ Calculator ╞" 5
e2e_type "1+"
e2e_keys F3
e2e_wait_text " Enter Com port number (1 - 4) for modem configuration. " 12
e2e_type 2
e2e_wait_text " PRESS ANY KEY..." 24
e2e_type x
e2e_wait_text "records in data-base."
e2e_expect_cfgport 320d0d0a
sleep 0.3
fresh=$(e2e_desktop)
e2e_keys F5
e2e_wait_text "╡ Calculator ╞" 5
e2e_wait_text "═╡ F7 for Printer ╞═" 22
e2e_keys Escape
e2e_wait_gone "Calculator"
sleep 0.3
[ "$(e2e_desktop)" = "$fresh" ] || e2e_fail "the desktop after F3 and F5 is not as it was"

e2e_end_session
echo "PASS: desk tools"
