#!/usr/bin/env bash
# morvane-cards from the command line: exit statuses and messages, a CSV
# import into a new card file, an import that fails at a line and adds
# nothing, export in both formats, and the vCard export read by other
# address books (khard, abook) when they are installed.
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

# The export read back gives the same cards.
expect 0 "$cards" import --format vcard --create --db copy.dat cards.vcf
expect 0 "$cards" export --format csv --db copy.dat
cp out copy.csv
expect 0 "$cards" export --format csv
cmp -s out copy.csv || fail "vCard round trip changed the cards: $(diff out copy.csv)"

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
