#!/usr/bin/env bash
# The terminal hung up (the tmux pane or the whole server killed) and
# SIGTERM, each at the menu, in the card form with a card half typed and in
# the note pad with a note half written: the program ends, the terminal
# (where it survives) is back as it was, no process is left, and the files
# are as they were (no stray temporary file, the card file passes SQLite's
# integrity check with its cards, the note and port files unchanged).
#   $1 = the built program
. "$(dirname "$0")/lib.sh"

program=$(realpath -- "$1")
E2E_DIR=$(realpath -- "$E2E_DIR")
db=$E2E_DIR/Listings.dat

restart() {
  e2e_restart "$program"
  e2e_past_title
}

# The files the user has, before any signal: one card, a note, the port.
restart
e2e_keys Enter
e2e_wait_text " Press <Esc> to save this record. " 20
e2e_type "Kept Card"
e2e_keys Escape
e2e_wait_text "There are  1  records in data-base."
e2e_end_session
for i in $(seq 200); do printf 'old note line %d\r\n' "$i"; done >"$E2E_DIR/OLD.pad"
printf '2\r\n' >"$E2E_DIR/cfgport.dat"
saved=$E2E_DIR/.saved
mkdir "$saved"
cp "$E2E_DIR/OLD.pad" "$E2E_DIR/cfgport.dat" "$saved/"

# The directory's files, leaving out the harness's own.
listing() {
  (cd "$E2E_DIR" && ls -A | grep -v -x -e .exit-status -e .saved -e printer-out.txt \
    -e Listings.dat-wal -e Listings.dat-shm)
}
before=$(listing)

# Processes of the program still working in the scenario's directory.
copies_here() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$program" ] &&
      [ "$(readlink "$p/cwd" 2>/dev/null)" = "$E2E_DIR" ] && echo "${p#/proc/}"
  done
  return 0
}

# place_menu / place_form / place_notepad: go there from the menu.
place_menu() { :; }
place_form() {
  e2e_keys Enter
  e2e_wait_text " Press <Esc> to save this record. " 20
  e2e_type "Half Typed"
  e2e_keys Enter
  e2e_type "Unsaved Firm"
}
place_notepad() {
  e2e_open_note OLD.pad "old note line 1"
  e2e_type "NEW WORDS AT THE TOP "
  e2e_wait_text "NEW WORDS AT THE TOP"
}

for place in menu form notepad; do
  for how in term hangup; do
    restart
    "place_$place"
    pid=$(e2e_pid)
    [ -n "$pid" ] || e2e_fail "$place/$how: the program is not running"
    [ "$(copies_here)" = "$pid" ] || e2e_fail "$place/$how: cannot see the program's process"
    if [ "$how" = term ]; then
      kill -TERM "$pid"
      e2e_wait_exit
      e2e_expect_restored
    else
      _e2e_tmux kill-pane -t 0 >/dev/null 2>&1 || true
      _e2e_tmux kill-server >/dev/null 2>&1 || true
    fi
    deadline=$((SECONDS + E2E_TIMEOUT))
    while kill -0 "$pid" 2>/dev/null && ((SECONDS <= deadline)); do sleep 0.05; done
    kill -0 "$pid" 2>/dev/null && e2e_fail "$place/$how: the program is still running"
    left=$(copies_here)
    [ -z "$left" ] || e2e_fail "$place/$how: processes left: $left"

    after=$(listing)
    [ "$after" = "$before" ] || e2e_fail "$place/$how: files now: $after (were: $before)"
    cmp -s "$E2E_DIR/OLD.pad" "$saved/OLD.pad" || e2e_fail "$place/$how: the note was changed"
    cmp -s "$E2E_DIR/cfgport.dat" "$saved/cfgport.dat" || e2e_fail "$place/$how: cfgport.dat was changed"
    check=$(sqlite3 "$db" "PRAGMA integrity_check" 2>&1)
    [ "$check" = ok ] || e2e_fail "$place/$how: integrity check: $check"
    cards=$(sqlite3 "$db" "SELECT group_concat(CAST(HEADING1 AS TEXT)) FROM Name")
    [ "$cards" = "KEPT CARD" ] || e2e_fail "$place/$how: the card file holds: $cards"
  done
done
echo "PASS: hang-up and SIGTERM"
