#!/usr/bin/env bash
# A sync cut short at any moment loses nothing and doubles nothing. A card
# file made by an import (half its cards with UIDs of their own, half
# without) and a folder of a phone's contacts (some without a UID) are
# synced for the first time with `kill -9` at many points, each cut sync
# going on from what the one before left; some runs start afresh and are cut
# once. Then a steady sync (cards changed at the desk, contacts changed,
# added and removed on the phone) is cut the same way. Each time the sync
# that finally runs to its end leaves: every card once, every contact once,
# one file per card, no UID twice, no temporary file, the changes of both
# sides, and a next sync that finds nothing to do.
#   $1 = the built program; morvane-cards lies beside it.
. "$(dirname "$0")/lib.sh"

cards_tool=$(dirname "$(realpath -- "$1")")/morvane-cards
command -v sqlite3 > /dev/null || { echo "SKIP: sqlite3 is not installed"; exit 0; }
work="$E2E_DIR/kill"
mkdir -p "$work"
cd "$work" || exit 1

imported=1500
phone=150
python3 - "$imported" "$phone" << 'EOF_MAKE'
import os, sys
n, p = int(sys.argv[1]), int(sys.argv[2])
with open("import.vcf", "w", newline="") as f:
    for i in range(n):
        uid = f"UID:imp-{i}\r\n" if i % 2 else ""
        f.write(f"BEGIN:VCARD\r\nVERSION:3.0\r\n{uid}FN:Person {i}\r\nN:{i};Person;;;\r\n"
                f"TEL;TYPE=CELL:555-{i:04d}\r\nEND:VCARD\r\n")
os.makedirs("phone", exist_ok=True)
for i in range(p):
    uid = f"UID:phone-{i}\r\n" if i % 3 else ""
    with open(f"phone/p{i}.vcf", "w", newline="") as f:
        f.write(f"BEGIN:VCARD\r\nVERSION:3.0\r\n{uid}FN:Phone {i}\r\nTEL:777-{i:04d}\r\nEND:VCARD\r\n")
EOF_MAKE
"$cards_tool" import --create --format vcard import.vcf > import.out 2>&1 || e2e_fail "import: $(cat import.out)"
cp Listings.dat start.dat
cp -r phone start-phone

# Starts a sync and kills it after $1 seconds; true when it ended first.
cut_sync() {
  "$cards_tool" sync --db "$2" "$3" > cut.out 2>&1 &
  local pid=$!
  sleep "$1"
  if kill -9 "$pid" 2> /dev/null; then
    wait "$pid" 2> /dev/null
    cuts=$((cuts + 1))
    return 1
  fi
  wait "$pid" 2> /dev/null
  grep -q 'sync was not done' cut.out && e2e_fail "a sync after a cut failed: $(cat cut.out)"
  return 0
}

# Cut after cut, each later than the one before, until a sync ends.
cut_until_done() {
  local delay
  for delay in 0 0.003 0.006 0.01 0.015 0.02 0.03 0.04 0.05 0.06 0.08 0.1 0.12 0.15 0.2 0.25 0.3 0.4 0.6 1 2; do
    cut_sync "$delay" "$1" "$2" && return 0
  done
  "$cards_tool" sync --db "$1" "$2" > cut.out 2>&1 || e2e_fail "the last sync failed: $(cat cut.out)"
}

# Everything in step: $1 card file, $2 folder, $3 cards expected.
check() {
  local db=$1 dir=$2 want=$3 cards files uids hidden synced
  "$cards_tool" sync --db "$db" "$dir" > check.out 2>&1 || e2e_fail "sync to finish: $(cat check.out)"
  cards=$("$cards_tool" count --db "$db")
  files=$(find "$dir" -maxdepth 1 -name '*.vcf' | wc -l)
  hidden=$(find "$dir" -maxdepth 1 -name '.*' -type f | wc -l)
  uids=$(cat "$dir"/*.vcf | tr -d '\r' | grep '^UID:' | sort | uniq -d | wc -l)
  synced=$(sqlite3 "$db" 'SELECT count(*) FROM sync_file')
  [ "$cards" = "$want" ] || e2e_fail "$4: $cards cards, not $want ($(cat check.out))"
  [ "$files" = "$want" ] || e2e_fail "$4: $files files for $want cards"
  [ "$synced" = "$want" ] || e2e_fail "$4: $synced files remembered for $want cards"
  [ "$uids" = 0 ] || e2e_fail "$4: $uids UIDs in two files"
  [ "$hidden" = 0 ] || e2e_fail "$4: temporary files left: $(ls -A "$dir" | grep '^\.')"
  [ "$(sqlite3 "$db" 'SELECT count(*) FROM (SELECT card FROM sync_file GROUP BY card HAVING count(*) > 1)')" = 0 ] ||
    e2e_fail "$4: a card is in two files"
  "$cards_tool" sync --db "$db" "$dir" > again.out 2>&1 || e2e_fail "sync again: $(cat again.out)"
  grep -qF 'cards: 0 added, 0 updated, 0 removed; files: 0 written, 0 removed, 0 skipped' again.out ||
    e2e_fail "$4: the sync after it still found work: $(cat again.out)"
}

total=$((imported + phone))
cuts=0
started=$SECONDS
# The first sync, cut again and again.
cp start.dat cut.dat
rm -rf cut-phone && cp -r start-phone cut-phone
cut_until_done cut.dat cut-phone
check cut.dat cut-phone "$total" "first sync cut again and again"
# Fresh first syncs, each cut once at its own point.
for delay in 0.002 0.008 0.02 0.035 0.05 0.07 0.09 0.12; do
  cp start.dat once.dat
  rm -rf once-phone && cp -r start-phone once-phone
  cut_sync "$delay" once.dat once-phone || true
  check once.dat once-phone "$total" "first sync cut once after ${delay}s"
done

# Steady syncs on the same folder, two rounds: 200 cards changed at the
# desk (by an import of the same UIDs), 60 contacts changed on the phone,
# 20 removed and 20 added there; the first round cut again and again, the
# second cut once.
for round in 1 2; do
  python3 - "$round" << 'EOF_EDIT'
import glob, os, re, sys
r = sys.argv[1]
with open("desk.vcf", "w", newline="") as f:
    for i in range(1, 400, 2):
        f.write(f"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:imp-{i}\r\nFN:Person {i}\r\nN:{i};Person;;;\r\n"
                f"TEL;TYPE=CELL:D{r}-{i:04d}\r\nEND:VCARD\r\n")
names = sorted(glob.glob("cut-phone/p*.vcf"))
for i, name in enumerate(names[:60]):
    text = open(name, newline="").read()
    open(name + ".tmp", "w", newline="").write(re.sub(r"(?m)^TEL[^:]*:[^\r\n]*", f"TEL:P{r}-{i:04d}", text))
    os.rename(name + ".tmp", name)
for name in names[60:80]:
    os.remove(name)
for i in range(20):
    with open(f"cut-phone/new{r}-{i}.vcf", "w", newline="") as f:
        f.write(f"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:new-{r}-{i}\r\nFN:Newcomer {r} {i}\r\n"
                f"TEL:444-{i:04d}\r\nEND:VCARD\r\n")
EOF_EDIT
  "$cards_tool" import --db cut.dat --format vcard desk.vcf > desk.out 2>&1 || e2e_fail "desk edits: $(cat desk.out)"
  if [ "$round" = 1 ]; then cut_until_done cut.dat cut-phone; else cut_sync 0.02 cut.dat cut-phone || true; fi
  check cut.dat cut-phone "$total" "steady sync, round $round"
  "$cards_tool" export --db cut.dat --format csv > cards.csv
  [ "$(grep -c "D$round-" cards.csv)" = 200 ] || e2e_fail "round $round: desk edits on $(grep -c "D$round-" cards.csv) cards"
  [ "$(grep -l "D$round-" cut-phone/*.vcf | wc -l)" = 200 ] || e2e_fail "round $round: desk edits not in their files"
  [ "$(grep -c "P$round-" cards.csv)" = 60 ] || e2e_fail "round $round: phone edits on $(grep -c "P$round-" cards.csv) cards"
  [ "$(grep -c "NEWCOMER $round " cards.csv)" = 20 ] || e2e_fail "round $round: $(grep -c "NEWCOMER $round " cards.csv) newcomers"
  grep -q conflict cut.out check.out && e2e_fail "round $round: conflicts where there were none: $(grep conflict cut.out check.out | head)"
done
[ "$cuts" -ge 10 ] || e2e_fail "only $cuts syncs were cut before they ended"
echo "$cuts syncs cut short in $((SECONDS - started)) s"
echo "PASS: sync cut short"
