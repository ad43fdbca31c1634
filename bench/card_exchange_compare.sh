#!/bin/bash
# Card exchange at full size, against abook's --convert on the same cards.
#
#   bench/card_exchange_compare.sh BUILD_DIR [N]
#
# BUILD_DIR is a build with the benchmarks (-DMORVANE_BENCH=ON); N is the
# number of cards (default 1000000). The generated card file of the
# benchmarks (BUILD_DIR/bench-data/cards-N.dat) is made first when missing.
# Times one run of each, wall clock, in seconds:
#   morvane-cards export (CSV, vCard) of the card file;
#   morvane-cards import of those files into a new card file (one durable
#   transaction, ten indexes);
#   abook --convert of the same cards in abook's own file format to CSV and
#   to vCard, and of our vCard file into abook's format (abook keeps the
#   cards in memory and writes a plain file: no index, no sync).
set -euo pipefail

build=$(cd "${1:?usage: $0 BUILD_DIR [N]}" && pwd)
n=${2:-1000000}
cards="$build/morvane-cards"
data="$build/bench-data"
db="$data/cards-$n.dat"
work=$(mktemp -d "${TMPDIR:-/tmp}/card-exchange-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

[ -x "$cards" ] || { echo "no $cards: build the morvane-cards target" >&2; exit 1; }
if [ ! -f "$db" ]; then
  [ "$n" = 100000 ] || [ "$n" = 1000000 ] || { echo "no $db (the benchmarks make 100000 and 1000000)" >&2; exit 1; }
  "$build/bench/card_exchange_bench" --benchmark_filter="BM_ExportCsv/$n\$" >/dev/null
fi

TIMEFORMAT=%R
timed() {  # label command...: runs it once, prints "label seconds"
  local label=$1 t
  shift
  sync  # what earlier steps wrote is on disk before the clock starts
  t=$( { time "$@" >/dev/null 2>"$work/err" ; } 2>&1 ) || { echo "$label failed:" >&2; cat "$work/err" >&2; exit 1; }
  printf '%-44s %8s s\n' "$label" "$t"
}

echo "$n cards"
timed "morvane-cards export --format csv" "$cards" export --format csv --db "$db" --out "$work/cards.csv"
timed "morvane-cards export --format vcard" "$cards" export --format vcard --db "$db" --out "$work/cards.vcf"
for f in csv vcard; do
  ext=$([ $f = csv ] && echo csv || echo vcf)
  rm -f "$work/import.dat" "$work/import.dat-wal" "$work/import.dat-shm"
  timed "morvane-cards import --format $f (new file)" "$cards" import --format $f --create --db "$work/import.dat" "$work/cards.$ext"
done
[ "$("$cards" count --db "$work/import.dat")" = "$n" ] || { echo "the import did not store $n cards" >&2; exit 1; }

if ! command -v abook >/dev/null; then
  echo "abook is not installed: no comparison" >&2
  exit 0
fi
# The same cards in abook's file format: contact name (else company) as the
# name, the company as the nickname, both comment lines as the notes.
python3 - "$work/cards.csv" "$work/cards.abook" <<'EOF'
import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8") as src, open(sys.argv[2], "w", encoding="utf-8") as out:
    out.write("# abook addressbook file\n\n[format]\nprogram=abook\nversion=0.6.1\n\n")
    rows = csv.reader(src)
    next(rows)
    for i, f in enumerate(rows):
        name, company, street, city, state, zipc, c1, c2, p1, p2 = (v.replace("\n", " ") for v in f)
        out.write(f"\n[{i}]\nname={name or company}\n")
        for key, value in (("address", street), ("city", city), ("state", state), ("zip", zipc), ("phone", p1),
                           ("workphone", p2), ("nick", company), ("notes", (c1 + " " + c2).strip())):
            if value:
                out.write(f"{key}={value}\n")
EOF
# abook's "allcsv" output is not used: abook 0.6.1 crashes on it.
timed "abook --convert abook -> csv" abook --convert --informat abook --infile "$work/cards.abook" --outformat csv --outfile "$work/abook.csv"
timed "abook --convert abook -> vcard" abook --convert --informat abook --infile "$work/cards.abook" --outformat vcard --outfile "$work/abook.vcf"
timed "abook --convert vcard (ours) -> abook" abook --convert --informat vcard --infile "$work/cards.vcf" --outformat abook --outfile "$work/abook.abook"
[ "$(wc -l < "$work/abook.csv")" = "$n" ] || { echo "abook did not write $n cards" >&2; exit 1; }
