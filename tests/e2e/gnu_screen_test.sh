#!/usr/bin/env bash
# Inside GNU screen (started in the test's own tmux pane, with screen's
# defaults): Escape closes a desk tool without waiting for another key, the
# key after it is not lost, and Escape asks the end question. Screen holds
# back a lone Escape while the program in it has mouse reports on, so
# there the mouse is off unless MORVANE_MOUSE=on; then, in tmux, whether
# the program asks for mouse reports by MORVANE_MOUSE and STY.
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

# The setting, seen from the terminal: whether the program asked it for
# mouse reports (tmux's own flags), by MORVANE_MOUSE and by the GNU screen
# it believes it runs in (STY).
env=$(command -v env)
mouse_asked() {  # EXPECTED (1 or 0) WHAT [VAR=VALUE...]
  local expected=$1 what=$2 asked
  shift 2
  e2e_fresh
  e2e_start "$env" "$@" "$program"
  e2e_wait_text "Press any Key." 24
  asked=$(_e2e_tmux display -p -t 0 '#{?#{||:#{mouse_standard_flag},#{mouse_button_flag}},1,0}')
  [ "$asked" = "$expected" ] || e2e_fail "$what: mouse reports asked for: $asked, expected $expected"
  e2e_keys x
  e2e_wait_text "records in data-base." 11
  e2e_end_session
}
unset STY
mouse_asked 1 "in tmux"
mouse_asked 0 "MORVANE_MOUSE=Off" MORVANE_MOUSE=Off
mouse_asked 0 "inside screen (STY)" STY=1234.pts-0.host
mouse_asked 1 "MORVANE_MOUSE=on inside screen" STY=1234.pts-0.host MORVANE_MOUSE=on
