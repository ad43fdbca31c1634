#!/usr/bin/env bash
# The hot keys from the menu and from inside other tools, and the screen
# each pop-up leaves behind: after every pop-up closes, every cell and
# colour is as it was before it opened (the menu's ticking clock masked).
#   - HELP chosen with Enter, and F1 over the open menu;
#   - Utilities > Calculator and Utilities > NOTE PAD chosen from the menu;
#   - F8 from the menu: a note typed and saved;
#   - F8 again picks that note; F5 inside the note pad; F6 over F5;
#   - F1 on a browse card waits for a key, then the browse acts on it;
#   - F3 at the menu, and F3 on the help screen once a key closes it.
#   $1 = the built program; morvane-cards lies beside it.
. "$(dirname "$0")/lib.sh"

# same_screen BEFORE WHAT: the screen is BEFORE again (a moment to settle).
same_screen() { e2e_same_screen "$1" "before $2"; }
# settled: the screen once it has stopped changing.
settled() {
  local a b
  a=$(e2e_screen)
  while sleep 0.15; b=$(e2e_screen); [ "$a" != "$b" ]; do a=$b; done
  printf '%s' "$a"
}

e2e_import_cards "$1" \
  'Ann Adams,Acme Tools,1 Elm St,Boston,MA,02101,,,555-0101,' \
  'Bob Brown,Bolt Co,2 Oak Ave,Chicago,IL,60601,,,555-0201,'

e2e_start "$1"
e2e_past_title
e2e_wait_text "Write new record" 3
menu=$(settled)

# F1 over the open menu, any key closes it: the menu as it was.
e2e_keys F1
e2e_wait_text "PRESS <SPACE BAR>" 21
e2e_wait_text "  TO START THE MENU> Press <space bar> to leave this screen." 9
e2e_keys q
same_screen "$menu" "F1 over the menu"

# F8 from the menu: the picker finds no note; a new note, saved as MEMO.
e2e_keys F8
e2e_wait_text "Now enter file spec. <Type in a new filename for fresh screen.>" 25
e2e_keys Enter
e2e_wait_text " ESC - Quit" 25
e2e_type "First line of the note"
e2e_wait_text "First line of the note" 5
e2e_keys Escape
e2e_wait_text "Type in fileName to Save or <Esc> to abort." 25
e2e_keys C-y   # clear the offered "*" (any clearing key would do)
e2e_type memo
e2e_keys Enter
e2e_wait_text "records in data-base." 11
same_screen "$menu" "the note pad (F8)"
ls "$E2E_DIR" | grep -qi '^memo\.pad$' || e2e_fail "no MEMO.pad: $(ls "$E2E_DIR")"

# F8 again: the picker shows the one note; Enter loads it.
e2e_keys F8
e2e_wait_text "Now enter file spec." 25
e2e_keys Enter
e2e_wait_text "1 file(s) found" 7
e2e_keys Enter
e2e_wait_text " ESC - Quit" 25
e2e_wait_text "First line of the note" 5
note_screen=$(settled)

# F5 inside the note pad: the calculator over the note, then the note again.
e2e_keys F5
e2e_wait_text "╡ Calculator ╞" 5
e2e_type "7*6"
e2e_keys Enter
e2e_wait_text "=         42.00" 9
e2e_wait_text "╡(A)nother / (Q)uit╞" 22
e2e_type q
same_screen "$note_screen" "F5 inside the note pad"

# F6 over F5: the calendar over the calculator over the note.
e2e_keys F5
e2e_wait_text "╡ Calculator ╞" 5
calculator=$(settled)
e2e_keys F6
e2e_wait_text " Su Mo Tu We Th Fr Sa" 6
e2e_keys Escape
e2e_wait_gone " Su Mo Tu We Th Fr Sa"
# The calendar takes its hint line on row 17 away again: the calculator
# is as it was, and then the note.
same_screen "$calculator" "the calendar over the calculator"
e2e_keys Escape
e2e_wait_gone "╡ Calculator ╞"
same_screen "$note_screen" "the calculator and calendar over the note"

# Escape, and Escape again at the name: nothing saved; the menu as it was.
e2e_keys Escape
e2e_wait_text "Type in fileName to Save or <Esc> to abort." 25
e2e_keys Escape
e2e_wait_text "records in data-base." 11
same_screen "$menu" "the note pad (F8, not saved)"

# HELP chosen with Enter on its title.
e2e_keys Left
e2e_wait_gone "Write new record"
e2e_keys Enter
e2e_wait_text "PRESS <SPACE BAR>" 21
e2e_keys Space
e2e_wait_text "records in data-base." 11

# Utilities > Calculator chosen from the menu. The menu opens on Create or
# on HELP, depending on what ran last; to_utilities works from either.
to_utilities() {
  local row3
  row3=$(e2e_row 3)
  if [ "${row3:11:20}" = "│ Write new record │" ]; then
    e2e_keys Right Right Right Right
  else
    e2e_keys Right Right Right Right Right
  fi
  e2e_wait_text "Configure Modem Port" 6
}
to_utilities
e2e_keys Enter
e2e_wait_text "╡ Calculator ╞" 5
e2e_type "2+2"
e2e_keys Enter
e2e_wait_text "=          4.00" 9
e2e_type q
e2e_wait_text "records in data-base." 11

# Utilities > NOTE PAD chosen from the menu; F8 inside it is ignored.
to_utilities
e2e_keys Down Down Enter
e2e_wait_text "Now enter file spec." 25
e2e_keys Enter
e2e_wait_text "1 file(s) found" 7
e2e_keys Enter
e2e_wait_text "First line of the note" 5
e2e_keys F8
sleep 0.5
e2e_wait_text " ESC - Quit" 25
e2e_keys Escape
e2e_wait_text "Type in fileName to Save or <Esc> to abort." 25
e2e_keys Escape
e2e_wait_text "records in data-base." 11

# F1 on a browse card shows nothing until a key; Enter brings the help
# screen, and once it closes the browse takes that Enter: the next card.
to_browse() {
  local row3
  row3=$(e2e_row 3)
  if [ "${row3:11:20}" = "│ Write new record │" ]; then e2e_keys Right Right; else e2e_keys Right Right Right; fi
  e2e_wait_text "Browse the Data-base" 3
}
to_browse
e2e_keys Enter
e2e_wait_text "       Contact:  ANN ADAMS" 4
card=$(settled)
e2e_keys F1
sleep 0.5
[ "$(e2e_screen)" = "$card" ] || e2e_fail "F1 on a browse card acted before a key"
e2e_keys Enter
e2e_wait_text "PRESS <SPACE BAR>" 21
e2e_keys Space
e2e_wait_text "       Contact:  BOB BROWN" 4
e2e_keys Escape
e2e_wait_text "records in data-base." 11

# F3 at the menu: the port question at once, COM 4, a fresh menu.
e2e_keys F3
e2e_wait_text " Enter Com port number (1 - 4) for modem configuration. " 12
e2e_type 4
e2e_wait_text " PRESS ANY KEY..." 24
e2e_type x
e2e_wait_text "records in data-base." 11
e2e_expect_cfgport 340d0d0a "after F3"

# F3 on the help screen waits for the key that closes it; then the port
# question comes instead of the screen the help covered.
e2e_keys F1
e2e_wait_text "PRESS <SPACE BAR>" 21
e2e_keys F3
sleep 0.5
e2e_wait_text "PRESS <SPACE BAR>" 21
e2e_keys Space
e2e_wait_text " Enter Com port number (1 - 4) for modem configuration. " 12
e2e_type 1
e2e_wait_text " PRESS ANY KEY..." 24
e2e_type x
e2e_wait_text "records in data-base." 11
e2e_expect_cfgport 310d0d0a "after F1, F3"

# The menu opens on HELP after the browse: Escape asks the end question.
e2e_end_at_help
echo "PASS: hot keys"
