#!/usr/bin/env bash
# The note pad from the desktop: F8, accept the pattern, type a paragraph
# that wraps at column 60, Escape, save it as MEMO; the file holds exactly
# 200 lines ended by CR LF. F8 again, MEMO.pad is picked from the grid and
# the text is back; Escape twice leaves it unchanged and the desktop returns.
. "$(dirname "$0")/lib.sh"

e2e_start "$1"
e2e_past_title
sleep 0.3
before=$(e2e_desktop)

e2e_keys F8
e2e_wait_text "Now enter file spec. <Type in a new filename for fresh screen.> *.pad" 25
e2e_keys Enter
e2e_wait_text " ESC - Quit  " 25
e2e_type "The quick brown fox jumps over the lazy dog and keeps running far away from here."
e2e_wait_text "running far away from here." 6
row5=$(e2e_row 5)
[ "${row5:4:54}" = "The quick brown fox jumps over the lazy dog and keeps " ] ||
  e2e_fail "first line: '${row5:4:54}'"
e2e_keys Escape
e2e_wait_text "Type in fileName to Save or <Esc> to abort.    *" 25
e2e_type memo
e2e_keys Enter
e2e_wait_text "SAVED...MEMO.pad" 25
e2e_wait_text "records in data-base."
sleep 0.5
same_desktop() {
  local now
  now=$(e2e_desktop)
  [ "$now" = "$before" ] && return 0
  diff <(echo "$before") <(echo "$now") | cat -v >&2
  e2e_fail "$1"
}
same_desktop "the desktop is not as it was before the note pad"

expected=$({
  printf 'The quick brown fox jumps over the lazy dog and keeps\r\n'
  printf 'running far away from here.\r\n'
  for _ in $(seq 198); do printf '\r\n'; done
} | od -An -tx1)
[ -f "$E2E_DIR/MEMO.pad" ] || e2e_fail "no MEMO.pad: $(ls "$E2E_DIR")"
[ "$(od -An -tx1 "$E2E_DIR/MEMO.pad")" = "$expected" ] || e2e_fail "MEMO.pad bytes differ"

e2e_keys F8
e2e_wait_text "Now enter file spec." 25
e2e_keys Enter
e2e_wait_text "1 file(s) found" 7
e2e_wait_text "MEMO.pad" 10
e2e_keys Enter
e2e_wait_text "The quick brown fox jumps over the lazy dog and keeps" 5
e2e_wait_text "running far away from here." 6
e2e_keys Escape
e2e_wait_text "Type in fileName to Save or <Esc> to abort.    MEMO" 25
e2e_keys Escape
e2e_wait_text "records in data-base."
sleep 0.5
same_desktop "the desktop is not as it was after the second use"
[ "$(od -An -tx1 "$E2E_DIR/MEMO.pad")" = "$expected" ] || e2e_fail "MEMO.pad changed"
[ "$(ls "$E2E_DIR" | grep -c '\.pad')" = 1 ] || e2e_fail "files: $(ls "$E2E_DIR")"

# A pattern typed past column 80 of row 25 is still used whole; a name longer
# than 12 characters shows cut in the grid and is loaded under its full name.
printf 'A note with a long name\r\n' >"$E2E_DIR/a-very-long-note-name.pad"
e2e_keys F8
e2e_wait_text "Now enter file spec." 25
e2e_keys M-c
e2e_type "a-very-long-note-name.p*"
e2e_wait_text "> a-very-long-note" 25
[ "$(_e2e_tmux display -p -t 0 '#{cursor_x},#{cursor_y}')" = "79,24" ] ||
  e2e_fail "the cursor is not on the last cell of row 25"
e2e_keys Enter
e2e_wait_text "1 file(s) found" 7
row10=$(e2e_row 10)
[[ "$row10" == "     │ a-very-long-  "* ]] || e2e_fail "grid row 10: '$row10'"
e2e_keys Enter
e2e_wait_text "A note with a long name" 5
e2e_keys Escape
e2e_wait_text "Type in fileName to Save or <Esc> to abort.    a-very-l" 25
e2e_keys Escape
e2e_wait_text "records in data-base."
sleep 0.5
same_desktop "the desktop is not as it was after the third use"

e2e_end_session
echo "PASS: note pad"
