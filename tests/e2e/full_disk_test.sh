#!/usr/bin/env bash
# A full disk (a small tmpfs) while a card is stored, a note is saved and
# the modem port is saved: each time a clear message, the old card file,
# note and port file intact, no stray temporary file; once there is room
# again the program goes on storing cards.
#   $1 = the built program
# Needs to mount a tmpfs (root); says so and skips when it may not.
. "$(dirname "$0")/lib.sh"

program=$(realpath -- "$1")
saved=$(mktemp -d "${TMPDIR:-/tmp}/morvane-full-XXXXXX")
if ! mount -t tmpfs -o size=3m,mode=0755 morvane-full "$E2E_DIR" 2>/dev/null; then
  rmdir "$saved"
  echo "SKIP: full disk test: cannot mount a tmpfs here (needs root)"
  exit 0
fi
cleanup() {
  _e2e_tmux kill-server >/dev/null 2>&1 || true
  umount "$E2E_DIR" 2>/dev/null || umount -l "$E2E_DIR" 2>/dev/null
  rm -rf "$E2E_DIR" "$saved"
}
trap cleanup EXIT
db=$E2E_DIR/Listings.dat
E2E_PRINTER=$saved/printer-out.txt

# Fills what is free now (the program frees space when it closes the card
# file, so each step fills again).
fillers=0
fill_disk() {
  fillers=$((fillers + 1))
  dd if=/dev/zero of="$E2E_DIR/filler$fillers" bs=4k >/dev/null 2>&1 || true
  dd if=/dev/zero of="$E2E_DIR/filler$fillers.tail" bs=512 >/dev/null 2>&1 || true
  [ "$(df --output=avail "$E2E_DIR" | tail -1 | tr -d ' ')" = 0 ] || e2e_fail "the disk is not full"
}
free_disk() { rm -f "$E2E_DIR"/filler*; }

# wait_message TEXT: TEXT shows on the screen or, wrapped over several
# lines, inside a message box.
wait_message() {
  local deadline=$((SECONDS + E2E_TIMEOUT)) screen
  while ((SECONDS <= deadline)); do
    screen=$(e2e_capture)
    grep -qF -- "$1" <<<"$screen" && return 0
    sed -n 's/^[^║]*║ *\(.*[^ ]\) *║.*$/\1/p' <<<"$screen" | tr '\n' ' ' | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  e2e_fail "no message \"$1\""
}

# The user's files: a note, the port setting, a card file with one card.
for i in $(seq 200); do printf 'old note line %d\r\n' "$i"; done >"$E2E_DIR/OLD.pad"
printf '2\r\n' >"$E2E_DIR/cfgport.dat"
e2e_start "$program"
e2e_past_title
e2e_wait_text "Write new record"
e2e_keys Enter
e2e_wait_text " Press <Esc> to save this record. " 20
e2e_type "Old Card"
e2e_keys Escape
e2e_wait_text "There are  1  records in data-base."
cp "$E2E_DIR/OLD.pad" "$E2E_DIR/cfgport.dat" "$saved/"

# 1. A card typed, the disk full before Escape stores it.
e2e_keys Enter
e2e_wait_text " Press <Esc> to save this record. " 20
e2e_type "Lost Card"
fill_disk
e2e_keys Escape
wait_message "The card was not saved."
wait_message "the disk is full"
# Enter goes back to the card as it was typed; Escape in the box leaves it.
e2e_keys x Enter
e2e_wait_text " Press <Esc> to save this record. " 20
e2e_wait_text "Lost Card" 6
e2e_keys Escape
wait_message "The card was not saved."
e2e_keys Escape
e2e_wait_text "records in data-base"

# 2. The note opened, changed and saved: refused, and the old note kept.
e2e_open_note OLD.pad "old note line 1"
e2e_type "CHANGED "
fill_disk
e2e_keys Escape
e2e_wait_text "Type in fileName to Save or <Esc> to abort."
e2e_keys Enter
wait_message "NOT SAVED...OLD.pad"
e2e_keys x
e2e_wait_text "Type in fileName to Save or <Esc> to abort."
e2e_keys Escape
e2e_wait_text "records in data-base"

# 3. The port: COM3 chosen, the setting file cannot be written.
fill_disk
e2e_keys F3
e2e_wait_text " Enter Com port number (1 - 4) for modem configuration. " 12
e2e_keys 3
wait_message "CONFIGURATION NOT SAVED..."
wait_message "The old setting file is kept"
e2e_keys x
e2e_wait_text "records in data-base"

# Nothing was lost or left half written.
check_files() {
  cmp -s "$E2E_DIR/OLD.pad" "$saved/OLD.pad" || e2e_fail "$1: the note was changed"
  cmp -s "$E2E_DIR/cfgport.dat" "$saved/cfgport.dat" || e2e_fail "$1: cfgport.dat was changed"
  local extra
  extra=$(cd "$E2E_DIR" && ls -A | grep -v -x -e OLD.pad -e cfgport.dat -e Listings.dat -e 'filler[0-9.a-z]*' \
    -e .exit-status -e Listings.dat-wal -e Listings.dat-shm)
  [ -z "$extra" ] || e2e_fail "$1: stray files: $extra"
}
check_files "disk full"

# Room again: the next card is stored, the old one is still there.
free_disk
e2e_wait_text "Write new record"
e2e_keys Enter
e2e_wait_text " Press <Esc> to save this record. " 20
e2e_type "New Card"
e2e_keys Escape
e2e_wait_text "There are  2  records in data-base."
e2e_end_session
check_files "after the end"
[ "$(sqlite3 "$db" 'PRAGMA integrity_check')" = ok ] || e2e_fail "integrity check failed"
cards=$(sqlite3 "$db" "SELECT group_concat(CAST(HEADING1 AS TEXT), ',') FROM (SELECT HEADING1 FROM Name ORDER BY 1)")
[ "$cards" = "NEW CARD,OLD CARD" ] || e2e_fail "the card file holds: $cards"
echo "PASS: full disk"
