#!/usr/bin/env bash
# morvane-cards from the command line: exit statuses and messages, a CSV
# import into a new card file, an import that fails at a line and adds
# nothing, export in both formats, and the vCard export read by other
# address books (khard, abook) when they are installed. Then hostile files
# (nothing raw of them reaches the terminal), honest summaries, BASE64 and
# CR line ends, a card file that may only be read, --create that leaves
# nothing behind, and the system's reasons in the messages.
# $1 is the desk program; morvane-cards is built beside it.
set -u
cards="$(dirname "$1")/morvane-cards"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect STATUS COMMAND...: runs it, keeps stdout in out, stderr in err.
expect() {
  local want=$1; shift
  "$@" >out 2>err
  local got=$?
  [ "$got" -eq "$want" ] || fail "$* exited $got, expected $want; stderr: $(cat err)"
}

expect 0 "$cards" --version
grep -q '^morvane-cards ' out || fail "--version printed: $(cat out)"
expect 0 "$cards" --help
grep -q 'import --format csv|vcard' out || fail "--help lacks the import line"
expect 2 "$cards"
expect 2 "$cards" export --format ldif
grep -q 'unknown format "ldif"' err || fail "unknown format message: $(cat err)"
expect 2 "$cards" frobnicate
expect 1 "$cards" count
grep -q 'no card file Listings.dat' err || fail "missing database message: $(cat err)"
[ ! -e Listings.dat ] || fail "count made a card file"

printf 'Contact,Company,Phone #1,Comments\r\n"Smith, John",Acme,555-1234,"says ""hi"""\r\nJ\xc3\xbcrgen M\xc3\xbcller,Caf\xc3\xa9 Z,+49 30,\r\nAda Lovelace,,+44 20,\r\n' >in.csv
expect 0 "$cards" import --format csv --create in.csv
grep -q 'added 3 cards of 3 read' out || fail "import summary: $(cat out)"
expect 0 "$cards" count
[ "$(cat out)" = 3 ] || fail "count after import: $(cat out)"

# A broken file: the error names the line, nothing of the file is added.
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:One\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:Two\r\n' >broken.vcf
expect 1 "$cards" import --format vcard broken.vcf
grep -q 'line 5: this vCard has no END:VCARD' err || fail "broken file message: $(cat err)"
expect 0 "$cards" count
[ "$(cat out)" = 3 ] || fail "a broken import changed the count to $(cat out)"

expect 0 "$cards" import --format csv --dry-run in.csv
grep -q 'looks like a duplicate' out || fail "dry run did not see the duplicates: $(cat out)"
grep -q 'nothing was written' out || fail "dry run summary: $(cat out)"
expect 0 "$cards" count
[ "$(cat out)" = 3 ] || fail "a dry run changed the count to $(cat out)"

expect 0 "$cards" export --format csv
head -1 out | grep -q '^HEADING1,HEADING2,ADDRESS,CITY,STATE,ZIP,COMMENTS,COMMENTS2,PHONE1,PHONE2' ||
  fail "CSV header: $(head -1 out)"
grep -q '^"SMITH, JOHN",ACME,,,,,"SAYS ""HI""",,555-1234,' out || fail "CSV record: $(cat out)"
expect 0 "$cards" export --format vcard --out cards.vcf
[ "$(grep -c '^BEGIN:VCARD' cards.vcf)" = 3 ] || fail "vCard export: $(cat cards.vcf)"

# The export imported again into the same file changes nothing: every card
# is found by its UID.
grep -q '^UID:' cards.vcf || fail "the vCard export has no UID"
grep -q '^REV:' cards.vcf || fail "the vCard export has no REV"
expect 0 "$cards" import --format vcard cards.vcf
grep -q 'added 0 cards, updated 0 (3 already the same) of 3 read' out || fail "re-import summary: $(cat out)"
expect 0 "$cards" count
[ "$(cat out)" = 3 ] || fail "a re-import changed the count to $(cat out)"

# The export read back gives the same cards.
expect 0 "$cards" import --format vcard --create --db copy.dat cards.vcf
expect 0 "$cards" export --format csv --db copy.dat
cp out copy.csv
expect 0 "$cards" export --format csv
cmp -s out copy.csv || fail "vCard round trip changed the cards: $(diff out copy.csv)"

# Hostile files and file names: what reaches standard output and standard
# error holds no raw control byte (C0, DEL, or C1 in UTF-8), only escapes.
# no_controls FILE...: fails when one of the files holds such a byte.
no_controls() {
  local f
  for f in "$@"; do
    [ "$(LC_ALL=C tr -d '\n\040-\176\200-\377' <"$f" | wc -c)" = 0 ] &&
      ! LC_ALL=C grep -q $'\xc2[\x80-\x9f]' "$f" || return 1
  done
}
esc=$'\x1b'
printf 'HEADING1,\e]0;PWNED\a\e[2J\r\nA,1\r\n' >hostile-header.csv
printf 'BEGIN:VCARD\r\nVERSION:\e[2J\r\nEND:VCARD\r\n' >hostile-version.vcf
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN;CHARSET=\e[31m\a:A\r\nEND:VCARD\r\n' >hostile-charset.vcf
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nX-\e[2J:1\r\nEND:VCARD\r\n' >hostile-property.vcf
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\e]0;T\a\xc2\x9b2JZ\r\nNOTE:\e[31mred\r\nEND:VCARD\r\n' >hostile-values.vcf
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\n' >"name-$esc]0;PWNED$esc\\.vcf"
# Each case: FORMAT|FILE|STATUS|TEXT that the messages show.
while IFS='|' read -r format file status text; do
  expect "$status" "$cards" import --format "$format" --dry-run "$file"
  no_controls out err || fail "raw control bytes from $file reached the terminal: $(od -c out err | head -5)"
  cat out err | grep -qF -- "$text" || fail "$file: no \"$text\" in: $(cat out err)"
done <<CASES
csv|hostile-header.csv|1|column "\x1b]0;PWNED\x07\x1b[2J"
vcard|hostile-version.vcf|1|vCard version "\x1b[2J"
vcard|hostile-charset.vcf|1|the character set "\x1b[31m\x07" is not known
vcard|hostile-property.vcf|1|line 3: not a vCard line
vcard|hostile-values.vcf|0|1 with control characters made blanks
vcard|name-$esc]0;PWNED$esc\\.vcf|1|name-\x1b]0;PWNED\x1b\.vcf: line 1: this vCard has no END:VCARD
csv|no-$esc[2J-such.csv|1|cannot read no-\x1b[2J-such.csv: No such file or directory
CASES
expect 2 "$cards" "--$esc[2J"
no_controls out err || fail "an option's raw control bytes reached the terminal"

# Honest summaries: control characters, BASE64 values, CR line ends.
mkdir honest && cd honest || exit 1
printf 'HEADING1,ADDRESS,PHONE1\r"Tab\there",1 Main,555\r"Two\rLines",,666\r' >cr.csv
expect 0 "$cards" import --format csv --create cr.csv
grep -qF 'added 2 cards of 2 read to a new card file Listings.dat (0 with a value cut, 2 with control characters made blanks' out ||
  fail "CR-only CSV summary: $(cat out)"
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN;ENCODING=b:SsO8cmdlbiBNw7xsbGVy\r\nTEL:777\r\nEND:VCARD\r\n' >b64.vcf
expect 0 "$cards" import --format vcard b64.vcf
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nTEL:1\r\nFN;ENCODING=b:not base64!\r\nEND:VCARD\r\n' >badb64.vcf
expect 1 "$cards" import --format vcard badb64.vcf
grep -qF 'line 4: FN has a BASE64 value that cannot be decoded' err || fail "bad BASE64: $(cat err)"
expect 0 "$cards" export --format csv
grep -q '^TAB HERE,,1 MAIN,,,,,,555,' out || fail "CR-only CSV cards: $(cat out)"
grep -q '^TWO LINES,,,,,,,,666,' out || fail "CR-only CSV cards: $(cat out)"
grep -q $'^J\xc3\x9cRGEN M\xc3\x9cLLER,' out || fail "BASE64 name: $(cat out)"
cd "$work" || exit 1

# A card file that may only be read, in a directory that may not be
# written: count and export work, and nothing is made beside it. As root the
# commands run as the unprivileged user nobody.
mkdir ro && cp Listings.dat ro/ && chmod 444 ro/Listings.dat && chmod 555 ro && chmod 755 "$work"
as_reader=()
[ "$(id -u)" = 0 ] && as_reader=("$(command -v setpriv)" --reuid=65534 --regid=65534 --clear-groups)
expect 0 "${as_reader[@]}" "$cards" count --db ro/Listings.dat
[ "$(cat out)" = 3 ] || fail "count of a read-only card file: $(cat out) $(cat err)"
expect 0 "${as_reader[@]}" "$cards" export --format csv --db ro/Listings.dat
[ "$(grep -c . out)" = 4 ] || fail "export of a read-only card file: $(cat out) $(cat err)"
[ "$(ls -A ro)" = Listings.dat ] || fail "files made beside a read-only card file: $(ls -A ro)"
chmod 755 ro
# One that may not be read at all: the system's reason.
cp Listings.dat locked.dat && chmod 000 locked.dat
expect 1 "${as_reader[@]}" "$cards" count --db locked.dat
grep -qF 'cannot open the file: Permission denied' err || fail "unreadable card file: $(cat err)"

# --create: a dry run reports what a new card file would get, and makes
# none; an import with an error leaves no card file behind.
mkdir new && cd new || exit 1
expect 0 "$cards" import --format csv --create --dry-run ../in.csv
grep -qF 'would add 3 cards of 3 read to a new card file Listings.dat; nothing was written (dry run)' out ||
  fail "dry run into a new card file: $(cat out) $(cat err)"
expect 1 "$cards" import --format csv --create ../hostile-header.csv
[ -z "$(ls -A | grep -v -x -e out -e err)" ] || fail "a failed import --create left files: $(ls -A)"
# Interrupted (Ctrl+C) while the new card file is being filled: no file is
# left behind.
awk 'BEGIN { print "HEADING1,COMMENTS"; for (i = 0; i < 300000; i++) printf "NAME %d,COMMENT %d\n", i, i % 7 }' >../big.csv
"$cards" import --format csv --create ../big.csv >out 2>err &
importer=$!
for _ in $(seq 100); do
  compgen -G 'Listings.dat.new-*' >/dev/null && break
  sleep 0.05
done
kill -INT "$importer"
wait "$importer"
[ -z "$(ls -A | grep -v -x -e out -e err)" ] || fail "an interrupted import --create left files: $(ls -A)"
# Another program's database with its log still beside it: refused and
# left as it is, log and shared-memory file included.
python3 -c '
import os, sqlite3
c = sqlite3.connect("Listings.dat")
c.execute("PRAGMA journal_mode=WAL"); c.execute("CREATE TABLE recipes(t)"); c.commit()
c.execute("INSERT INTO recipes VALUES(1)"); c.commit()
os._exit(0)'
{ [ -s Listings.dat-wal ] && [ -e Listings.dat-shm ]; } || fail "no log beside the foreign database"
cp Listings.dat before.dat && cp Listings.dat-wal before.wal
expect 1 "$cards" count
grep -qF 'The file was left as it is.' err || fail "foreign database: $(cat err)"
{ cmp -s Listings.dat before.dat && cmp -s Listings.dat-wal before.wal && [ -e Listings.dat-shm ]; } ||
  fail "the foreign database was changed or lost its log: $(ls -l)"
cd "$work" || exit 1

# The system's reasons.
expect 1 "$cards" export --format csv --out /nonexistent/x.csv
grep -qF 'cannot write /nonexistent/x.csv: No such file or directory' err || fail "export reason: $(cat err)"
mkdir adir
expect 1 "$cards" import --format csv adir
grep -qF 'adir is a directory' err || fail "import of a directory: $(cat err)"
expect 1 "$cards" export --format csv --out adir
grep -qF 'adir is a directory' err || fail "export into a directory: $(cat err)"
"$cards" export --format csv >/dev/full 2>err && fail "an export to a full disk succeeded"
grep -qF 'the cards could not be written out: No space left on device' err || fail "full disk reason: $(cat err)"
# --out naming a pipe (or a device) writes into it, never replaces it.
mkfifo pipe
timeout 20 cat pipe >got &
reader=$!
expect 0 "$cards" export --format csv --out pipe
wait "$reader"
[ -p pipe ] && [ "$(grep -c . got)" = 4 ] || fail "export into a pipe: $(ls -l pipe) $(cat got)"
# An existing file is replaced whole, keeping its permissions; a file that
# happens to have the name of a part file is not touched.
printf 'old\n' >kept.csv && chmod 600 kept.csv && printf 'mine\n' >kept.csv.part
expect 0 "$cards" export --format csv --out kept.csv
[ "$(grep -c . kept.csv)" = 4 ] && [ "$(stat -c %a kept.csv)" = 600 ] && [ "$(cat kept.csv.part)" = mine ] ||
  fail "export over a file: $(ls -l kept.csv*)"
expect 1 "$cards" import --format csv --create --db /nonexistent/L.dat in.csv
grep -qF 'cannot make the card file /nonexistent/L.dat: No such file or directory' err || fail "create reason: $(cat err)"

# Other address books.
if command -v khard >/dev/null; then
  mkdir -p book
  awk '/^BEGIN:VCARD/{n++} {print > sprintf("book/%03d.vcf", n)}' cards.vcf
  printf '[addressbooks]\n[[cards]]\npath = %s/book/\n[general]\ndefault_action = list\n' "$work" >khard.conf
  listed=$(khard -c khard.conf list --parsable 2>&1 | grep -c .)
  [ "$listed" = 3 ] || fail "khard lists $listed contacts: $(khard -c khard.conf list --parsable 2>&1)"
else
  echo "SKIP: khard is not installed"
fi
if command -v abook >/dev/null && abook --formats 2>/dev/null | sed -n '/input/,/output/p' | grep -qw vcard; then
  abook --convert --informat vcard --infile cards.vcf --outformat csv --outfile abook.csv >abook.log 2>&1 ||
    fail "abook could not read the export: $(cat abook.log)"
  [ "$(grep -c . abook.csv)" = 3 ] || fail "abook read $(grep -c . abook.csv) contacts"
else
  echo "SKIP: abook (with its vCard reader) is not installed"
fi

[ "$failures" -eq 0 ] && echo "card exchange: all passed"
exit "$failures"
