#!/usr/bin/env bash
# Start, the splash, a key, the desktop with the menu, the end question,
# "Y": the program ends with status 0 and the terminal is back as it was.
. "$(dirname "$0")/lib.sh"

e2e_start "$1"
e2e_wait_text "Telephone Dialer, Address book, Note-pad, Calendar, Calculator, & Labels." 6
e2e_wait_text "Halcyte Morvane v. 4.1SW" 5
e2e_wait_text "Thank You for your kind support!" 14
e2e_wait_text " ISAM INDEX FILES SUCCESSFULLY PROCESSED... " 20
e2e_wait_text "Press any Key." 24
[ -f "$E2E_DIR/Listings.dat" ] || e2e_fail "the card file was not created"

# The banner panel is white on blue (SGR 37 on 44) and the key prompt cyan on blue.
e2e_capture_colours | sed -n 6p | grep -q $'\e\\[37m\e\\[44m Telephone\\|\e\\[37;44m Telephone' ||
  e2e_fail "banner panel colours"

e2e_keys x
e2e_wait_text "HELP" 1
e2e_wait_text "Write new record"
e2e_wait_text "records in data-base."
row25=$(e2e_row 25)
[ "$row25" = "╘$(printf '═%.0s' $(seq 78))╛" ] || e2e_fail "bottom frame row: $row25"
row22=$(e2e_row 22)
case "$row22" in "│░░░░░░░░"*"░│") ;; *) e2e_fail "desktop row 22: $row22" ;; esac
# The desktop fill is bright cyan on blue.
e2e_capture_colours | grep -q $'\e\\[96m\e\\[44m│░░░' || e2e_fail "desktop colours"

# Escape on a title other than HELP redraws the desktop; on HELP it asks.
e2e_keys Left
e2e_keys Escape
e2e_wait_text " Do you wish to end session? (Y/N) " 12
e2e_keys Y
e2e_wait_text " Program Terminated by user." 12
e2e_wait_text " Thank You for using Halcyte Morvane v. 4.1SW " 14
e2e_wait_exit
e2e_expect_status 0
e2e_expect_restored
# A file in the card file's place that is not a card file: the program says
# why, ends with a non-zero status and leaves the file alone.
e2e_fresh
printf 'not a card file\n' > "$E2E_DIR/Listings.dat"
e2e_start "$1"
e2e_wait_exit
[ "$E2E_STATUS" != 0 ] || e2e_fail "started over a damaged card file"
e2e_wait_text "morvane: "
e2e_expect_restored
[ "$(cat "$E2E_DIR/Listings.dat")" = "not a card file" ] || e2e_fail "the damaged file was changed"
echo "PASS: startup"
