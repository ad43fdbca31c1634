#!/usr/bin/env bash
# Note names in a real terminal: memo.pad opened by typing "Memo" as the
# save prompt offers names, and saved back whole; a new note saved under
# that name is asked about first and N keeps the file; a name typed with an
# "Ä" is a UTF-8 name on disk, and the picker shows it as the shell does.
. "$(dirname "$0")/lib.sh"
export LC_ALL=C.UTF-8

memo_bytes() {
  printf 'Call the bank on Monday\r\nAsk for Ann\r\n'
  for _ in $(seq 198); do printf '\r\n'; done
}
memo_bytes >"$E2E_DIR/memo.pad"
cp "$E2E_DIR/memo.pad" "$E2E_DIR/.memo-before"
same_memo() { cmp -s "$E2E_DIR/memo.pad" "$E2E_DIR/.memo-before" || e2e_fail "memo.pad $1"; }

e2e_start "$1"
e2e_past_title

# "Memo" opens memo.pad; Escape and Enter write it back unchanged.
e2e_keys F8
e2e_wait_text "Now enter file spec." 25
e2e_keys M-c
e2e_type Memo
e2e_keys Enter
e2e_wait_text "Call the bank on Monday" 5
e2e_keys Escape
e2e_wait_text "Type in fileName to Save or <Esc> to abort.    memo" 25
e2e_keys Enter
e2e_wait_text "SAVED...memo.pad" 25
e2e_wait_text "records in data-base." 11
same_memo "changed when saved back"

# A new note saved as MEMO: the question; N keeps memo.pad, then Escape.
e2e_keys F8
e2e_wait_text "Now enter file spec." 25
e2e_keys M-c
e2e_type fresh
e2e_keys Enter
e2e_wait_text " ESC - Quit  " 25
e2e_type "other words"
e2e_keys Escape
e2e_wait_text "Type in fileName to Save or <Esc> to abort." 25
e2e_keys M-c
e2e_type memo
e2e_keys Enter
e2e_wait_text " memo.pad exists. Replace it? (Y/N) " 25
e2e_type n
e2e_wait_text "Type in fileName to Save or <Esc> to abort.    MEMO" 25
e2e_keys Escape
e2e_wait_text "records in data-base." 11
same_memo "was replaced after N"
[ "$(ls "$E2E_DIR" | grep -c '\.pad$')" = 1 ] || e2e_fail "files: $(ls "$E2E_DIR")"

# A name with "Ä": UTF-8 on disk; the picker lists it as ls does.
e2e_keys F8
e2e_wait_text "Now enter file spec." 25
e2e_keys M-c
e2e_type neu
e2e_keys Enter
e2e_wait_text " ESC - Quit  " 25
e2e_type "umlaut"
e2e_keys Escape
e2e_wait_text "Type in fileName to Save or <Esc> to abort." 25
e2e_keys M-c
e2e_type "Ärger"
e2e_keys Enter
e2e_wait_text "SAVED...ÄRGER.pad" 25
e2e_wait_text "records in data-base." 11
[ -f "$E2E_DIR/ÄRGER.pad" ] || e2e_fail "no ÄRGER.pad: $(ls "$E2E_DIR")"
e2e_keys F8
e2e_wait_text "Now enter file spec." 25
e2e_keys Enter
e2e_wait_text "2 file(s) found" 7
[[ "$(e2e_row 10)" == "     │ memo.pad    "* ]] || e2e_fail "grid row 10: '$(e2e_row 10)'"
[[ "$(e2e_row 11)" == "     │ ÄRGER.pad   "* ]] || e2e_fail "grid row 11: '$(e2e_row 11)'"
[ "$(cd "$E2E_DIR" && ls -- *.pad | tr '\n' ' ')" = "memo.pad ÄRGER.pad " ] ||
  e2e_fail "ls shows: $(ls "$E2E_DIR")"
e2e_keys Down Enter
e2e_wait_text "umlaut" 5
e2e_keys Escape
e2e_wait_text "Type in fileName to Save or <Esc> to abort.    ÄRGER" 25
e2e_keys Escape
e2e_wait_text "records in data-base." 11
e2e_end_session
echo "PASS: note names"
