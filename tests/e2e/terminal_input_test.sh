#!/usr/bin/env bash
# What a terminal sends that is not a key never becomes text, and nothing is
# acted on unseen:
# - a bracketed paste (tmux's paste-buffer -p) into the card form is typed
#   exactly, without its markers, a line break moving to the next field;
#   sequences that are no PC key (an unknown editing key, Ctrl+Alt+F1, a
#   CSI-u keypad key, focus reports, SS3 Z, OSC strings ended by BEL and by
#   ST, Shift+F1 of the Linux console) add nothing to the card stored;
# - in a window made too small, keys and mouse presses are not acted on,
#   and made 80 x 25 again it shows the menu as it was; the notice wraps
#   in a window of 20 columns;
# - TERM=dumb is refused at once with a message naming it, a non-zero
#   status and no card file made;
# - after the end, a termination signal or a crash, bracketed paste is off
#   again (a paste reaches the shell without markers).
. "$(dirname "$0")/lib.sh"
program=$(realpath -- "$1")
export LC_ALL=C.UTF-8

resize() { _e2e_tmux resize-window -t 0 -x "$1" -y "$2"; }
paste() { _e2e_tmux set-buffer -- "$1" && _e2e_tmux paste-buffer -p -d -t 0; }

# ---- A paste and stray sequences in the card form.
e2e_start "$program"
e2e_past_title
e2e_wait_text "Write new record" 3
e2e_keys Enter
e2e_wait_text " Press <Esc> to save this record. " 20
paste "ann o'neil & co"
e2e_wait_text "     Contact Name:    ann o'neil & co" 6
# Each of these alone, then "z": only the z is typed.
for seq in '1b 5b 39 39 7e' '1b 5b 31 3b 37 50' '1b 5b 35 37 33 39 39 75' '1b 5b 49' '1b 5b 4f' \
  '1b 4f 5a' '1b 5d 30 3b 74 69 74 6c 65 07' '1b 5d 35 32 3b 63 3b 51 55 4a 44 1b 5c' \
  '1b 5b 32 35 7e'; do
  # shellcheck disable=SC2086
  e2e_hex $seq
  sleep 0.1
done
e2e_keys z
e2e_wait_text "     Contact Name:    ann o'neil & coz" 6
e2e_keys BSpace Enter
paste $'acme\nbolt street'
e2e_wait_text "   Street Address:    bolt street" 8
e2e_wait_text "          Company:    acme" 7
e2e_keys Escape
e2e_wait_text "records in data-base"
stored=$(sqlite3 "$E2E_DIR/Listings.dat" 'SELECT HEADING1, HEADING2, ADDRESS FROM Name')
[ "$stored" = "ANN O'NEIL & CO|ACME|BOLT STREET" ] || e2e_fail "the card stored: $stored"

# ---- Too small: Left and Enter (HELP) and a mouse press on "Exit" are not
# acted on; at 80 x 25 again the menu is as it was.
e2e_wait_text "Write new record" 3
sleep 0.3
before=$(e2e_screen)
resize 80 24
e2e_wait_text "Morvane needs a terminal of at least 80 x 25; this one is 80 x 24." 1
e2e_keys Left Enter
e2e_hex 1b 5b 4d 20 $(printf %x $((32 + 75))) 21
e2e_hex 1b 5b 4d 23 $(printf %x $((32 + 75))) 21
sleep 0.5
resize 80 25
e2e_wait_text "Write new record" 3
e2e_same_screen "$before" "after keys sent to the too-small window"
sleep 0.5
e2e_capture | grep -q "Return to DOS\|Halcyte Morvane Help" && e2e_fail "a key sent unseen was acted on"

# The notice wraps at 20 columns; all of it shows.
resize 20 25
deadline=$((SECONDS + E2E_TIMEOUT))
until [ "$(e2e_capture | head -12 | tr -s ' \n' '  ' | sed 's/ *$//')" = \
  "Morvane needs a terminal of at least 80 x 25; this one is 20 x 25. Make it 60 columns wider, or press q to end." ]; do
  ((SECONDS <= deadline)) || e2e_fail "the notice at 20 columns"
  sleep 0.1
done
resize 80 25
e2e_wait_text "Write new record" 3
e2e_end_session
e2e_expect_restored

# After the end bracketed paste is off: the shell's line echoes a paste
# without markers. So also after a termination signal and a crash.
paste_is_off() {
  paste "after"
  sleep 0.3
  e2e_capture | grep -q '\[200~' && e2e_fail "bracketed paste was left on $1"
  return 0
}
paste_is_off "after the end question"
for sig in TERM SEGV; do
  e2e_fresh
  e2e_start "$program"
  e2e_past_title
  kill -"$sig" "$(e2e_pid)"
  e2e_wait_exit
  e2e_expect_restored
  paste_is_off "after SIG$sig"
done

# ---- TERM=dumb: refused at once, its name in the message, no card file.
e2e_fresh
cat > "$E2E_DIR/morvane" <<SH
#!/bin/sh
TERM=dumb $(printf '%q' "$program") 2> "$E2E_DIR/stderr.txt"
SH
chmod +x "$E2E_DIR/morvane"
e2e_start "$E2E_DIR/morvane"
e2e_wait_exit
[ "$E2E_STATUS" != 0 ] || e2e_fail "TERM=dumb ended with status 0"
grep -q "TERM=dumb" "$E2E_DIR/stderr.txt" || e2e_fail "the message: $(cat "$E2E_DIR/stderr.txt")"
[ ! -e "$E2E_DIR/Listings.dat" ] || e2e_fail "TERM=dumb made a card file"
echo "PASS: terminal input"
