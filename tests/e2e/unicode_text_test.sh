#!/usr/bin/env bash
# Text as the world writes it, typed at the desk in a real terminal: names in
# three scripts typed into the card form's contact field show as typed (a
# wide character in two columns, the frame and the labels where they were);
# a malformed byte from the terminal is dropped and the keys
# after it still arrive; the card is written and a look-up by "łó" (in lower
# case) shows it in capitals.
#   $1 = the built program.
. "$(dirname "$0")/lib.sh"

e2e_start "$1"
e2e_wait_text "Press any Key." 24
e2e_keys x
e2e_wait_text "Write new record"
e2e_keys Enter
e2e_wait_text " Press <Esc> to save this record. " 20

e2e_type "aüb"
e2e_wait_text "     Contact Name:    aüb " 6
e2e_keys Home
e2e_type "Łódź"
e2e_wait_text "     Contact Name:    Łódź " 6
e2e_keys Home
e2e_type "王小明"
e2e_wait_text "     Contact Name:    王小明 " 6
# Six columns for three characters: the next field's label and the rows
# below stay where they were.
[ "$(e2e_row 7)" = "          Company:                                                              " ] ||
  e2e_fail "the company row moved: $(e2e_row 7)"
line=$(e2e_row 6)
[ "$line" = "     Contact Name:    王小明$(printf '%52s' '')" ] || e2e_fail "contact row: \"$line\""

# A malformed byte (0xFF) is dropped; what follows it is typed.
e2e_hex ff
e2e_type "X"
e2e_wait_text "     Contact Name:    王小明X " 6

# Over the whole field again, Łódź, then the city in Polish too; saved.
e2e_keys Home
e2e_type "Łódź                "
e2e_keys Enter Enter Enter
e2e_type "Kraków"
e2e_wait_text "             City:    Kraków " 9
e2e_keys Escape
e2e_wait_text "records in data-base"

# Look-up > Contact by "łó": the card in capitals.
e2e_keys Right
e2e_wait_text "STREET ADDRESS"
e2e_keys Enter
e2e_wait_text " Which Contact? " 12
e2e_type "łó"
e2e_wait_text " Which Contact? łó" 12
e2e_keys Enter
e2e_wait_text "       Contact:  ŁÓDŹ                " 4
e2e_wait_text "          City:  KRAKÓW              " 7
e2e_keys Escape
e2e_wait_text "records in data-base"

# The note pad: "€" and wide characters typed, the frame where it was, the
# file saved in UTF-8.
e2e_keys F8
e2e_wait_text "Now enter file spec." 25
e2e_keys Enter
e2e_wait_text " ESC - Quit  " 25
e2e_type "Zażółć 王小明 € ok"
e2e_wait_text "Zażółć 王小明 € ok" 5
row5=$(e2e_row 5)
# 4 columns of the shade and the frame, the text (18 columns), blanks to
# column 74, the frame at column 75.
[ "${row5: -6}" = "║■■■■■" ] || e2e_fail "the frame moved: \"$row5\""
e2e_keys Escape
e2e_wait_text "Type in fileName to Save or <Esc> to abort." 25
e2e_type uni
e2e_keys Enter
e2e_wait_text "SAVED...UNI.pad" 25
head -c 30 "$E2E_DIR/UNI.pad" | grep -qF "Zażółć 王小明 € ok" || e2e_fail "UNI.pad is not UTF-8: $(head -c 40 "$E2E_DIR/UNI.pad" | od -An -tx1)"
e2e_wait_text "records in data-base"
e2e_end_at_help
