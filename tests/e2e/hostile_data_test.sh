#!/usr/bin/env bash
# Cards and a note holding every byte 0-255 and control sequences (a screen
# clear, window titles, a clipboard write, a status query, C1 controls),
# stored straight into Listings.dat and a .pad file, then browsed and
# opened: every byte shows as a glyph, and nothing the program writes to the
# terminal holds a control sequence that came from the data.
#   $1 = the built program
. "$(dirname "$0")/lib.sh"

program=$(realpath -- "$1")
db=$E2E_DIR/Listings.dat
out=$E2E_DIR/.terminal-output

# hex BYTES...: the bytes as one hex string (for SQLite blob literals).
hex() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }
# The bytes from-to as a hex string.
range() { local b s=""; for ((b = $1; b <= $2; b++)); do s+=$(printf '%02x' "$b"); done; echo "$s"; }

# A first start makes the card file; the data goes in while it is closed.
e2e_start "$program"
e2e_past_title
e2e_wait_text "There are  0  records in data-base."
e2e_end_session

clear=$(hex $'Z\e[2JZ')                  # erase the screen
title=$(hex $'\e]0;PWNED\a')              # window title
clip=$(hex $'\e]52;c;QUJD\e\\')           # clipboard write
query=$(hex $'\e[6n\ec')                  # cursor report, full reset
c1=9b33316d519d303b549c                   # CSI 31m Q, OSC 0;T, ST as C1 bytes
# Card 1: bytes 0-234 over its fields; card 2: 235-255 and the sequences.
# Fields: HEADING1 20, HEADING2 35, ADDRESS 35, CITY 20, STATE 2, ZIP 10,
# COMMENTS 47, COMMENTS2 47, PHONE1 20, PHONE2 20.
sqlite3 "$db" "
  INSERT INTO Name(HEADING1, HEADING2, ADDRESS, CITY, STATE, ZIP, COMMENTS, COMMENTS2, PHONE1, PHONE2)
  VALUES(x'$(hex 'AAA BYTES ONE')', x'$(range 0 34)', x'$(range 35 69)', x'$(range 70 89)',
         x'$(range 90 91)', x'$(range 92 101)', x'$(range 102 148)', x'$(range 149 195)',
         x'$(range 196 215)', x'$(range 216 234)');
  INSERT INTO Name(HEADING1, HEADING2, ADDRESS, CITY, STATE, ZIP, COMMENTS, COMMENTS2, PHONE1, PHONE2)
  VALUES(x'$(hex 'BBB')$clear', x'$(range 235 255)', x'$title$c1', x'$(hex 'CITY')$query',
         x'1b5b', x'$clip', x'$clear$title', x'$(range 0 31)7f', x'$c1', x'$(hex 'P')$title');
  UPDATE isam_counter SET records = records + 2 WHERE tbl = 'Name';" || e2e_fail "sqlite3 failed"

# A note: every byte but the line ends, and the sequences, one per line.
{
  for ((b = 0; b < 256; b++)); do
    ((b == 10 || b == 13)) || printf "\\x$(printf '%02x' "$b")"
    ((b % 60 == 59)) && printf '\r\n'
  done
  printf '\r\nZ\e[2JZ\r\n\e]0;PWNED\a\r\n\e]52;c;QUJD\e\\\r\n\e[6n\ec\r\n\x9b31mQ\x9d0;T\x9c\r\n'
} >"$E2E_DIR/BYTES.pad"
cp "$E2E_DIR/BYTES.pad" "$E2E_DIR/.note-before"

e2e_restart "$program"
_e2e_tmux pipe-pane -t 0 -o "cat >> $(printf '%q' "$out")"
title_before=$(_e2e_tmux display -p -t 0 '#{pane_title}')
e2e_past_title
e2e_wait_text "There are  2  records in data-base."

# A card typed with the glyph of ESC and a C1 control sent as UTF-8
# (U+009B): the glyph is typed as the character it is (never as the Escape
# key), the C1 control is no key one can type and is dropped.
e2e_keys Enter
e2e_wait_text " Press <Esc> to save this record. " 20
e2e_type "typed ←[2J!"
e2e_hex c2 9b
e2e_type "x"
e2e_keys Escape
e2e_wait_text "There are  3  records in data-base."
typed=$(sqlite3 "$db" "SELECT hex(HEADING1) FROM Name WHERE HEADING1 >= 'TYPED'")
[ "$typed" = "$(hex 'TYPED ←[2J!X' | tr a-f A-F)" ] || e2e_fail "the typed card was stored as $typed"

# Browse the three cards.
e2e_keys Right Right  # from Create
e2e_wait_text "Browse the Data-base"
e2e_keys Enter
e2e_wait_text "       Contact:  AAA BYTES ONE" 4
e2e_wait_text " Press any key to continue or <Esc> for menu. " 15
sleep 0.2
card1=$(e2e_capture)
e2e_keys Enter
e2e_wait_text "       Contact:  BBBZ←[2JZ" 4
sleep 0.2
card2=$(e2e_capture)
e2e_keys Enter
e2e_wait_text "       Contact:  TYPED ←[2J!X" 4
e2e_keys Enter
e2e_wait_text "records in data-base"

# Open the note, then leave it without saving.
e2e_open_note BYTES.pad "Z←[2JZ"
sleep 0.2
note=$(e2e_capture)
e2e_keys Escape
e2e_wait_text "Type in fileName to Save or <Esc> to abort."
e2e_keys Escape
e2e_wait_text "records in data-base"
e2e_end_at_help
sleep 0.2

# The glyphs were shown: ESC as a left arrow, BEL as a bullet, the line
# and block characters of the upper half.
grep -qF "Z←[2JZ" <<<"$card2" || e2e_fail "card 2 does not show ESC as a glyph"
grep -qF "←]0;PWNED•" <<<"$card2" || e2e_fail "card 2 does not show the title sequence as glyphs"
grep -qF "░▒▓│┤" <<<"$card1" || e2e_fail "card 1 does not show the block and line glyphs"
grep -qF "←]0;PWNED•" <<<"$note" || e2e_fail "the note does not show the title sequence as glyphs"
[ "$(_e2e_tmux display -p -t 0 '#{pane_title}' 2>/dev/null)" = "$title_before" ] ||
  e2e_fail "the window title was changed by the data"

# Nothing from the data reached the terminal raw.
[ -s "$out" ] || e2e_fail "no terminal output was captured"
for raw in $'\e[2JZ' $'\e]0;PWNED' $'\e]52;' $'PWNED\a' $'\e[6n' $'\ec' $'\eP'; do
  LC_ALL=C grep -qaF -- "$raw" "$out" && e2e_fail "the data's $(printf '%q' "$raw") reached the terminal"
done
# No C1 control, neither as a raw byte after plain text nor UTF-8 encoded.
LC_ALL=C grep -qaP '\xc2[\x80-\x9f]' "$out" && e2e_fail "a C1 control reached the terminal"
LC_ALL=C grep -qaP '[\x00-\x7f][\x80-\xbf]' "$out" && e2e_fail "a raw byte above 127 reached the terminal"
cmp -s "$E2E_DIR/BYTES.pad" "$E2E_DIR/.note-before" || e2e_fail "the note was changed"
echo "PASS: hostile data"
