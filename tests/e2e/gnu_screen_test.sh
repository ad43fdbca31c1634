#!/usr/bin/env bash
# Inside GNU screen (started in the test's own tmux pane, with screen's
# defaults): Escape closes a desk tool without waiting for another key, the
# key after it is not lost, and Escape asks the end question. Screen holds
# back a lone Escape while the program in it has mouse reports on, so
# there the mouse is off unless MORVANE_MOUSE=on.
. "$(dirname "$0")/lib.sh"
program=$(realpath -- "$1")
screen=$(command -v screen) || { echo "SKIP: GNU screen is not installed"; exit 0; }
# A folder of its own for screen's sockets; no user's .screenrc.
export SCREENDIR="$E2E_DIR/.screens"

# escape_closes WHAT TEXT: Escape, and TEXT is gone within a second, with
# no other key sent.
escape_closes() {
  local deadline
  e2e_keys Escape
  deadline=$((SECONDS + 2))
  while e2e_capture | grep -qF -- "$2"; do
    ((SECONDS < deadline)) || e2e_fail "Escape did not close $1 without a further key"
    sleep 0.05
  done
}

e2e_start "$screen" -c /dev/null -q "$program"
e2e_past_title

# The calculator, twice over: Escape closes it, and the F5 right after the
# Escape is not swallowed with it.
for _ in 1 2; do
  e2e_keys F5
  e2e_wait_text "╡ Calculator ╞" 5
  escape_closes "the calculator" "╡ Calculator ╞"
done
e2e_keys F6
e2e_wait_text " Su Mo Tu We Th Fr Sa"
escape_closes "the calendar" " Su Mo Tu We Th Fr Sa"
e2e_wait_text "records in data-base." 11

# Escape on the HELP title: the end question at once.
e2e_keys Left
e2e_wait_text "   HELP  "
e2e_keys Escape
e2e_wait_text " Do you wish to end session? (Y/N) " 12
e2e_keys Y
e2e_wait_exit
e2e_expect_status 0
