#!/usr/bin/env bash
# The pull-down menu in a real terminal: the first menu opens on Create,
# the clock ticks while the menu waits without keeping a processor busy,
# Left goes to HELP and Escape there asks the end question; Alt+letter and
# its release choose; a mouse press on a title, a drag over the items and a
# release on one chooses it (also when the last move and the release come
# together), a release on the desktop cancels.
. "$(dirname "$0")/lib.sh"
export LC_ALL=C.UTF-8

# mouse KIND ROW COLUMN: one mouse report as the terminal sends it under
# TERM=tmux-256color (press, drag with the left button down, release).
mouse() {
  local code
  case $1 in press) code=32 ;; drag) code=64 ;; release) code=35 ;; esac
  e2e_hex 1b 5b 4d "$(printf %x "$code")" "$(printf %x $((32 + $3)))" "$(printf %x $((32 + $2)))"
  sleep 0.2
}

desktop_row() { printf '│%s│' "$(printf '░%.0s' $(seq 78))"; }

e2e_start "$1"
e2e_past_title

# The first menu of the run opens on Create with "Write new record" current.
e2e_wait_text "╒══════════════════╕" 2
row3=$(e2e_row 3)
[ "${row3:11:20}" = "│ Write new record │" ] || e2e_fail "Create's item row: ${row3:11:20}"
e2e_capture_colours | sed -n 1p | grep -q '40m   Create   ' || e2e_fail "Create's title band"
e2e_capture_colours | sed -n 3p | grep -q '44m Write new record ' || e2e_fail "item highlight"

# Waiting in the menu: the clock moves on, the processor stays idle.
clock_text() { local row; row=$(e2e_row 20); echo "${row:65:14}"; }
clock=$(clock_text)
ticks=$(e2e_cpu_ticks)
sleep 3
used=$(($(e2e_cpu_ticks) - ticks))
hz=$(getconf CLK_TCK)
((used * 100 <= 2 * 3 * hz)) || e2e_fail "the waiting menu used $used of $((3 * hz)) ticks"
[ "$(clock_text)" != "$clock" ] || e2e_fail "the clock did not move: $clock"

# Left goes to HELP: only its title band, no drop-down.
e2e_keys Left
e2e_wait_gone "Write new record"
[ "$(e2e_row 2)" = "$(desktop_row)" ] || e2e_fail "row 2 under HELP: $(e2e_row 2)"
e2e_capture_colours | sed -n 1p | grep -q '40m   HELP   ' || e2e_fail "HELP's title band"

# Escape on HELP asks the end question; "N" goes on to the help screen.
e2e_keys Escape
e2e_wait_text " Do you wish to end session? (Y/N) " 12
e2e_keys n
e2e_wait_text "PRESS <SPACE BAR>" 21
e2e_keys Space
e2e_wait_text "Write new record" 3  # back on Create: nothing changed the start

# Mouse: press on "Utilities", drag over Calculator onto Calendar, release.
mouse press 1 63
e2e_wait_text "Configure Modem Port" 6
mouse drag 3 75
mouse drag 4 75
e2e_capture_colours | sed -n 4p | grep -q '44m Calendar    F6  ' || e2e_fail "drag highlight"
mouse release 4 75
e2e_wait_text " Su Mo Tu We Th Fr Sa" 6
e2e_keys Escape
e2e_wait_gone " Su Mo Tu We Th Fr Sa"
e2e_wait_text "Write new record" 3

# A release on the desktop cancels: the desktop is drawn again.
mouse press 1 30
e2e_wait_text "STREET ADDRESS" 5
mouse drag 18 50
mouse release 18 50
e2e_wait_text "Write new record" 3
e2e_wait_gone "STREET ADDRESS"

# Alt+C in Look-up moves to "Company"; letting Alt go chooses it. An empty
# look-up comes back to a menu that opens on HELP.
e2e_keys Right
e2e_wait_text "STREET ADDRESS" 5
e2e_keys M-c
e2e_wait_text " Which Company? " 12
e2e_keys Enter
e2e_wait_text "records in data-base." 11
e2e_wait_gone "Write new record"

# Press on "Exit", drag onto "Return to DOS" and release there, the last
# move and the release in one burst: the end question.
mouse press 1 75
e2e_wait_text "Return to DOS" 3
e2e_hex 1b 5b 4d 40 66 23 1b 5b 4d 23 66 23
e2e_wait_text " Do you wish to end session? (Y/N) " 12
e2e_keys Y
e2e_wait_exit
e2e_expect_status 0
echo "PASS: menu"
