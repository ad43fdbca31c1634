#!/usr/bin/env bash
# Taps and pop-ups in a real terminal. A tap (the press and the release of a
# click sent in one write, as a touchpad's tap-to-click or a fast click
# comes) on "Utilities" opens it on its first item, and a tap on "Calendar"
# chooses it. F6 over the calculator of F5: when both have closed, the
# desktop is as it was, cell for cell, row 17 included.
. "$(dirname "$0")/lib.sh"
export LC_ALL=C.UTF-8

# tap ROW COLUMN: a left press and its release in one write, in the X10
# form the terminal sends under TERM=tmux-256color.
tap() {
  local c r
  c=$(printf %x $((32 + $2)))
  r=$(printf %x $((32 + $1)))
  e2e_hex 1b 5b 4d 20 "$c" "$r" 1b 5b 4d 23 "$c" "$r"
}

e2e_start "$1"
e2e_past_title
e2e_wait_text "Write new record" 3
sleep 0.3
before=$(e2e_desktop)

# A tap on the "Utilities" title opens its drop-down, the first item lit.
tap 1 63
e2e_wait_text "Configure Modem Port" 6
e2e_wait_gone "Write new record"
sleep 0.3
e2e_capture_colours | sed -n 3p | grep -q '44m Calculator  F5  ' ||
  e2e_fail "a tap on the title did not light the first item"

# A tap on "Calendar" chooses it.
tap 4 75
e2e_wait_text " Su Mo Tu We Th Fr Sa" 6
e2e_keys Escape
e2e_wait_gone " Su Mo Tu We Th Fr Sa"
e2e_wait_text "Write new record" 3

# F5, then F6 over the calculator; each closes, and nothing of either stays.
sleep 0.3
before=$(e2e_desktop)
e2e_keys F5
e2e_wait_text "╡ Calculator ╞" 5
e2e_keys F6
e2e_wait_text " Su Mo Tu We Th Fr Sa" 6
e2e_wait_text " Press <Enter> to add 1 month - <Tab> to decrease 1 month." 17
e2e_keys Escape
e2e_wait_gone " Su Mo Tu We Th Fr Sa"
e2e_wait_gone "Press <Enter> to add 1 month"
e2e_wait_text "╡ Calculator ╞" 5
row17=$(e2e_row 17)
[[ "$row17" != *"Press F6"* ]] || e2e_fail "the calendar's hint stays over the calculator"
e2e_keys Escape
e2e_wait_gone "Calculator"
sleep 0.3
now=$(e2e_desktop)
[ "$now" = "$before" ] || {
  diff <(echo "$before") <(echo "$now") | cat -v >&2
  e2e_fail "the desktop is not as it was before F5 and F6"
}

e2e_end_session
echo "PASS: taps and pop-ups"
