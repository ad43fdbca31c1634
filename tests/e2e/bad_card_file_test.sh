#!/usr/bin/env bash
# A Listings.dat that is no card file: random bytes, another program's
# SQLite database, a card file the user may not write to. Each time the
# program says so on start, ends with a non-zero status, leaves the
# terminal as it was and the file byte for byte as it was. An empty file
# holds nothing to lose and becomes a new card file. A card file that lost
# some of its indexes is used, with the indexes made again.
#   $1 = the built program
. "$(dirname "$0")/lib.sh"

program=$(realpath -- "$1")
db=$E2E_DIR/Listings.dat

# expect_refused WHAT TEXT [PROGRAM...]: the program refuses Listings.dat
# with TEXT in its message, status 1, and the file stays as it was.
expect_refused() {
  local what=$1 text=$2
  shift 2
  cp -p "$db" "$E2E_DIR/.before"
  e2e_restart "${@:-$program}"
  e2e_wait_exit
  [ "$E2E_STATUS" = 1 ] || e2e_fail "$what: exit status $E2E_STATUS, expected 1"
  # The message may wrap at the pane's edge: read it with its lines joined.
  local said
  said=$(_e2e_tmux capture-pane -p -J -t 0)
  printf '%s' "$said" | grep -qF "morvane: Listings.dat cannot be used as the card file: " &&
    printf '%s' "$said" | grep -qF -- "$text" || e2e_fail "$what: no clear message"
  e2e_expect_restored
  cmp -s "$db" "$E2E_DIR/.before" || e2e_fail "$what: Listings.dat was changed"
  local extra
  extra=$(cd "$E2E_DIR" && ls -A | grep -v -e '^Listings\.dat$' -e '^\.before$' -e '^\.exit-status$' -e '^printer-out\.txt$' |
    grep -v -x -e "${side_files:-^$}" || true)
  [ -z "$extra" ] || e2e_fail "$what: files left beside it: $extra"
  rm -f "$E2E_DIR/.before"
}

# Random bytes.
head -c 5000 /dev/urandom >"$db"
expect_refused "random bytes" "it is not a database file"

# Random bytes after a real SQLite header: a damaged database.
{ printf 'SQLite format 3\0'; head -c 8000 /dev/urandom; } >"$db"
expect_refused "damaged database" "The file was left as it is."

# Another program's SQLite database, with data of its own.
rm -f "$db"
sqlite3 "$db" "CREATE TABLE recipes(title TEXT, steps TEXT);
               INSERT INTO recipes VALUES('bread', 'knead');" || e2e_fail "sqlite3 failed"
expect_refused "another database" "holds no table Name"

# A table Name of another shape.
rm -f "$db"
sqlite3 "$db" "CREATE TABLE Name(id INTEGER, label TEXT); INSERT INTO Name VALUES(1, 'x');" ||
  e2e_fail "sqlite3 failed"
expect_refused "another table Name" "has no column"

# A real card file that this user may only read, in a directory they may
# not write to (run as the unprivileged user when we are root, since root
# may write anywhere).
rm -f "$db"
e2e_restart "$program"
e2e_past_title
e2e_wait_text "Write new record"
e2e_keys Enter
e2e_wait_text " Press <Esc> to save this record. " 20
e2e_type "Read Only"
e2e_keys Escape
e2e_wait_text "There are  1  records in data-base."
e2e_end_session
[ "$(sqlite3 "$db" 'SELECT count(*) FROM Name')" = 1 ] || e2e_fail "the card was not stored"
rm -f "$db-wal" "$db-shm"
chmod 444 "$db"
chmod 555 "$E2E_DIR"
if [ "$(id -u)" = 0 ]; then
  chmod 644 "$E2E_DIR/printer-out.txt" 2>/dev/null || true
  expect_refused "read-only card file" "The file was left as it is." \
    "$(command -v setpriv)" --reuid=65534 --regid=65534 --clear-groups "$program"
else
  expect_refused "read-only card file" "The file was left as it is." "$program"
fi
# The same file in a directory this user may write to: SQLite then opens it
# for reading only, and every card typed would be refused; refused at once.
# (SQLite's empty shared-memory and log files beside it may stay.)
chmod 777 "$E2E_DIR"
side_files='Listings\.dat-\(shm\|wal\)'
if [ "$(id -u)" = 0 ]; then
  expect_refused "read-only card file" "it may only be read, not written" \
    "$(command -v setpriv)" --reuid=65534 --regid=65534 --clear-groups "$program"
else
  expect_refused "read-only card file" "it may only be read, not written" "$program"
fi
side_files=
rm -f "$db-shm" "$db-wal"
chmod 755 "$E2E_DIR"
chmod 644 "$db"

# An empty file (what a run stopped while it made the file leaves behind):
# nothing in it to lose, so it becomes the card file.
: >"$db"
e2e_restart "$program"
e2e_wait_text "ISAM INDEX FILES SUCCESSFULLY PROCESSED"
e2e_past_title
e2e_wait_text "There are  0  records in data-base."
e2e_end_session
[ "$(sqlite3 "$db" "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Name'")" = 10 ] ||
  e2e_fail "the empty file did not become a card file with ten indexes"

# A card file that lost three of its indexes: used, the indexes made again,
# and a look-up by one of them finds the card.
sqlite3 "$db" "INSERT INTO Name(HEADING1, HEADING2, ADDRESS, CITY, STATE, ZIP, COMMENTS, COMMENTS2, PHONE1, PHONE2)
               VALUES(CAST('KEPT CARD' AS BLOB), CAST('KEEP CO' AS BLOB), x'', CAST('OLDTOWN' AS BLOB), x'', x'', x'', x'', x'', x'');
               UPDATE isam_counter SET records = records + 1 WHERE tbl = 'Name';
               DROP INDEX Names; DROP INDEX Town; DROP INDEX Ph2;" || e2e_fail "sqlite3 failed"
e2e_restart "$program"
e2e_past_title
e2e_wait_text "There are  1  records in data-base."
indexes=$(sqlite3 "$db" "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Name' ORDER BY name" | tr '\n' ' ')
[ "$indexes" = "Area Names Names2 Notes Notes2 Ph1 Ph2 Street Town Zipcode " ] ||
  e2e_fail "indexes after the start: $indexes"
e2e_keys Right
e2e_wait_text "STREET ADDRESS"
e2e_keys Down Down Down Enter
e2e_wait_text " Which City? " 12
e2e_type "old"
e2e_keys Enter
e2e_wait_text "       Contact:  KEPT CARD" 4
e2e_keys Escape
e2e_wait_text "records in data-base"
[ "$(sqlite3 "$db" 'PRAGMA integrity_check')" = ok ] || e2e_fail "integrity check failed"
echo "PASS: bad card file"
