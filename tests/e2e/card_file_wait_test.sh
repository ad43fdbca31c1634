#!/usr/bin/env bash
# Another program writing to the card file while a card is stored:
#  - an sqlite3 shell holds BEGIN IMMEDIATE for 15 s: the desk says it waits
#    (without keeping a processor busy), keys typed meanwhile are dropped,
#    and the card is stored once the shell commits;
#  - Escape in the waiting box goes back to the form with the typed values,
#    and the card is stored with the next Escape;
#  - a large morvane-cards import runs while a card is stored: both kept;
#  - morvane-cards itself waits for the lock with a line on standard error,
#    and Ctrl+C there ends it with nothing written;
#  - the count follows cards another client adds and removes, and a counter
#    another client damaged.
#   $1 = the built program; morvane-cards lies beside it.
. "$(dirname "$0")/lib.sh"

program=$(realpath -- "$1")
cards_tool=$(dirname "$program")/morvane-cards
db=$E2E_DIR/Listings.dat
wait_line="Waiting for the card file: another program is writing..."
insert="INSERT INTO Name(HEADING1, HEADING2, ADDRESS, CITY, STATE, ZIP, COMMENTS, COMMENTS2, PHONE1, PHONE2)"
blanks="x'', x'', x'', x'', x'', x'', x'', x''"

# hold_lock SECONDS NAME: an sqlite3 shell in the background takes the write
# lock, adds card NAME (uncommitted) and commits after SECONDS; returns once
# the lock is held. Its pid is in $holder.
hold_lock() {
  rm -f "$E2E_DIR/.locked"
  sqlite3 "$db" >"$E2E_DIR/.holder.out" 2>&1 <<EOF &
BEGIN IMMEDIATE;
$insert VALUES(CAST('$2' AS BLOB), $blanks, x'');
.shell touch $E2E_DIR/.locked; sleep $1
COMMIT;
EOF
  holder=$!
  local deadline=$((SECONDS + E2E_TIMEOUT))
  until [ -e "$E2E_DIR/.locked" ]; do
    ((SECONDS <= deadline)) || e2e_fail "the sqlite3 shell did not take the lock: $(cat "$E2E_DIR/.holder.out")"
    sleep 0.05
  done
}

count_of() { sqlite3 "$db" "SELECT count(*) FROM Name"; }
has_card() { [ "$(sqlite3 "$db" "SELECT count(*) FROM Name WHERE HEADING1 = '$1'")" = 1 ]; }

e2e_start "$program"
e2e_past_title
e2e_wait_text "There are  0  records in data-base."

# 1. The shell holds the lock for 15 s while a card is stored.
hold_lock 15 "SHELL CARD"
start=$SECONDS
e2e_wait_text "Write new record"
e2e_keys Enter
e2e_wait_text " Press <Esc> to save this record. " 20
e2e_type "Wait Test"
e2e_keys Escape
e2e_wait_text "$wait_line" 18
e2e_wait_text "<Esc> to stop waiting" 19
e2e_row 6 | grep -qF "Wait Test" || e2e_fail "the typed card is not in sight while the desk waits"
e2e_type "zz"  # dropped: no box to answer, nothing to type into
ticks=$(e2e_cpu_ticks)
sleep 3
used=$(($(e2e_cpu_ticks) - ticks))
((used <= 30)) || e2e_fail "waiting used $used clock ticks of processor time in 3 s"
e2e_row 18 | grep -qF "$wait_line" || e2e_fail "the waiting box went before the lock was free"
E2E_TIMEOUT=30 e2e_wait_text "There are  2  records in data-base."
((SECONDS - start >= 12)) || e2e_fail "the card was stored before the shell let go of the lock"
wait "$holder"
has_card "WAIT TEST" || e2e_fail "the desk's card was not stored"
has_card "SHELL CARD" || e2e_fail "the shell's card was lost"
[ "$(count_of)" = 2 ] || e2e_fail "the file holds $(count_of) cards"

# 2. Escape in the waiting box: back to the form with the typed values; the
# next Escape, once the lock is free, stores the card.
hold_lock 4 "SECOND SHELL"
e2e_wait_text "Write new record"
e2e_keys Enter
e2e_wait_text " Press <Esc> to save this record. " 20
e2e_type "Escape Test"
e2e_keys Enter
e2e_type "Firm"
e2e_keys Escape
e2e_wait_text "$wait_line" 18
e2e_keys Escape
e2e_wait_gone "$wait_line"
e2e_wait_text " Press <Esc> to save this record. " 20
e2e_row 6 | grep -qF "Escape Test" || e2e_fail "the name is not in the form again"
e2e_row 7 | grep -qF "Firm" || e2e_fail "the company is not in the form again"
has_card "ESCAPE TEST" && e2e_fail "the card was stored though the wait was stopped"
wait "$holder"
e2e_keys Escape
e2e_wait_text "There are  4  records in data-base."
has_card "ESCAPE TEST" || e2e_fail "the card was not stored after the wait"

# 3. A large import runs while a card is stored at the desk: both are kept.
n=300000
awk -v n=$n 'BEGIN { print "HEADING1,HEADING2,CITY,PHONE1"
                     for (i = 1; i <= n; i++) printf "IMPORTED %d,FIRM %d,TOWN %d,555-%07d\n", i, i % 97, i % 13, i }' \
  >"$E2E_DIR/big.csv"
e2e_wait_text "Write new record"
e2e_keys Enter
e2e_wait_text " Press <Esc> to save this record. " 20
e2e_type "During Import"
(cd "$E2E_DIR" && "$cards_tool" import --format csv big.csv >"$E2E_DIR/.import.out" 2>&1; echo $? >"$E2E_DIR/.import.status") &
importer=$!
sleep 0.5
e2e_keys Escape
E2E_TIMEOUT=120 e2e_wait_text "There are  $((n + 5))  records in data-base."
wait "$importer"
[ "$(cat "$E2E_DIR/.import.status")" = 0 ] || e2e_fail "the import failed: $(cat "$E2E_DIR/.import.out")"
has_card "DURING IMPORT" || e2e_fail "the desk's card was lost beside the import"
[ "$(count_of)" = $((n + 5)) ] || e2e_fail "the file holds $(count_of) cards, expected $((n + 5))"

# 4. morvane-cards waits for the lock with one line on standard error, then
# stores; Ctrl+C while it waits ends it with nothing written.
printf 'HEADING1\nLATE ONE\nLATE TWO\n' >"$E2E_DIR/small.csv"
hold_lock 3 "THIRD SHELL"
(cd "$E2E_DIR" && "$cards_tool" import --format csv small.csv >"$E2E_DIR/.small.out" 2>"$E2E_DIR/.small.err")
status=$?
wait "$holder"
[ "$status" = 0 ] || e2e_fail "the waiting import failed: $(cat "$E2E_DIR/.small.err")"
grep -qF "waiting for the card file: another program is writing to it" "$E2E_DIR/.small.err" ||
  e2e_fail "no waiting line on standard error: $(cat "$E2E_DIR/.small.err")"
[ "$(grep -c waiting "$E2E_DIR/.small.err")" = 1 ] || e2e_fail "more than one waiting line"
has_card "LATE TWO" || e2e_fail "the waiting import added nothing"
before=$(count_of)
hold_lock 20 "FOURTH SHELL"
(cd "$E2E_DIR" && exec "$cards_tool" import --format csv small.csv >/dev/null 2>"$E2E_DIR/.stopped.err") &
stopped=$!
deadline=$((SECONDS + E2E_TIMEOUT))
until grep -qF "waiting for the card file" "$E2E_DIR/.stopped.err" 2>/dev/null; do
  ((SECONDS <= deadline)) || e2e_fail "the second import did not say it waits"
  sleep 0.05
done
kill -INT "$stopped"
wait "$stopped" && e2e_fail "Ctrl+C did not stop the waiting import"
wait "$holder"
[ "$(count_of)" = $((before + 1)) ] || e2e_fail "Ctrl+C left $(count_of) cards, expected $((before + 1))"

# 5. Another client adds and removes cards, and damages the counter: the
# desk and morvane-cards count what is in the table.
sqlite3 "$db" "$insert VALUES(CAST('ADDED ONE' AS BLOB), $blanks, x''), (CAST('ADDED TWO' AS BLOB), $blanks, x'');
               DELETE FROM Name WHERE HEADING1 = 'IMPORTED 7'" || e2e_fail "sqlite3 failed"
want=$(count_of)
[ "$(cd "$E2E_DIR" && "$cards_tool" count)" = "$want" ] || e2e_fail "morvane-cards counts wrong"
e2e_keys Right Right
e2e_wait_text "Browse the Data-base"
e2e_keys Escape
e2e_wait_text "There are  $want  records in data-base."
sqlite3 "$db" "UPDATE isam_counter SET records = 'abc'" || e2e_fail "sqlite3 failed"
[ "$(cd "$E2E_DIR" && "$cards_tool" count)" = "$want" ] || e2e_fail "morvane-cards counts a damaged counter"
e2e_keys Escape
e2e_wait_text "There are  $want  records in data-base."
[ "$(sqlite3 "$db" "SELECT records FROM isam_counter WHERE tbl = 'Name'")" = "$want" ] ||
  e2e_fail "the damaged counter was not set right"

e2e_end_session
[ "$(sqlite3 "$db" 'PRAGMA integrity_check')" = ok ] || e2e_fail "integrity check failed"
echo "PASS: card file wait"
