#!/bin/bash
# The sync's figures at full size, through the built morvane-cards:
#
#   bench/card_sync_figures.sh BUILD_DIR [N] [--vdirsyncer]
#
# N cards (default 100000; half with UIDs of their own, half without, as an
# import of a phone's export and of an older card file makes them) are
# imported into a new card file, then, one run each, wall clock:
#   first sync into an empty folder, while another program stores one card
#     after another in the same card file (its longest wait for the card
#     file is the figure: the longest store minus the median store before
#     the sync);
#   the cost of writing the same files (cp -r of the folder and a sync of
#     the disk), for the first sync's ratio;
#   a sync with nothing changed: its time and peak memory (max RSS), and
#     the time of a stat of every file (find -printf of size, time, inode);
#   with --vdirsyncer, vdirsyncer's peak memory for the same folder (a pair
#     of two filesystem storages in step, synced again).
set -euo pipefail

build=$(cd "${1:?usage: $0 BUILD_DIR [N] [--vdirsyncer]}" && pwd)
n=${2:-100000}
with_vdirsyncer=${3:-}
cards="$build/morvane-cards"
work=$(mktemp -d "${TMPDIR:-/tmp}/card-sync-figures.XXXXXX")
trap 'kill $(jobs -p) 2> /dev/null || true; rm -rf "$work"' EXIT
cd "$work"

python3 - "$n" << 'EOF_MAKE'
import sys
n = int(sys.argv[1])
with open("import.vcf", "w", newline="") as f:
    for i in range(n):
        uid = f"UID:imp-{i}\r\n" if i % 2 else ""
        f.write(f"BEGIN:VCARD\r\nVERSION:3.0\r\n{uid}FN:Person {i}\r\nN:{i};Person;;;\r\nORG:Firm {i % 977}\r\n"
                f"ADR:;;{i} Main Street;Springfield;IL;{62700 + i % 100};\r\nTEL;TYPE=CELL:555-{i:07d}\r\n"
                f"NOTE:Card number {i}\r\nEND:VCARD\r\n")
with open("one.vcf", "w", newline="") as f:
    f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Desk Card\r\nTEL:555-0000\r\nEND:VCARD\r\n")
EOF_MAKE
"$cards" import --create --format vcard import.vcf > /dev/null
rm import.vcf

now_ms() { date +%s%3N; }
store_one() {  # the time one store of a card takes, in ms
  local t0 t1
  t0=$(now_ms)
  "$cards" import --format vcard one.vcf > /dev/null 2>&1
  t1=$(now_ms)
  echo $((t1 - t0))
}
for _ in $(seq 9); do store_one; done | sort -n > alone.txt
median=$(sed -n 5p alone.txt)

mkdir vdir
( while :; do store_one >> during.txt; done ) &
storer=$!
t0=$(now_ms)
"$cards" sync vdir > first.out
t1=$(now_ms)
kill "$storer" 2> /dev/null; wait "$storer" 2> /dev/null || true
first_ms=$((t1 - t0))
longest=$(sort -n during.txt | tail -1)

sync
t0=$(now_ms)
cp -r vdir copy && sync
t1=$(now_ms)
write_ms=$((t1 - t0))
rm -rf copy

"$cards" sync vdir > /dev/null  # the desk's cards stored during the first
sync
/usr/bin/time -f '%e %M' -o unchanged.time "$cards" sync vdir > unchanged.out
read -r unchanged_s unchanged_kb < unchanged.time
t0=$(now_ms)
find vdir -type f -printf '%s %T@ %i\n' > /dev/null
t1=$(now_ms)
stat_ms=$((t1 - t0))

echo "cards: $n"
echo "first sync: ${first_ms} ms ($(tail -1 first.out))"
echo "writing the same files (cp -r, sync): ${write_ms} ms; ratio $(echo "scale=2; $first_ms / $write_ms" | bc)"
echo "desk's longest store during the first sync: ${longest} ms (alone: median ${median} ms), $(wc -l < during.txt) stores"
echo "unchanged sync: ${unchanged_s} s, peak memory $((unchanged_kb / 1024)) MiB ($(tail -1 unchanged.out))"
echo "stat of every file: ${stat_ms} ms"
if [ "$with_vdirsyncer" = --vdirsyncer ] && command -v vdirsyncer > /dev/null; then
  mkdir -p other status
  cat > vdirsyncer.conf << EOF_CONF
[general]
status_path = "$work/status/"
[pair both]
a = "one"
b = "two"
collections = null
[storage one]
type = "filesystem"
path = "$work/vdir/"
fileext = ".vcf"
[storage two]
type = "filesystem"
path = "$work/other/"
fileext = ".vcf"
EOF_CONF
  yes | vdirsyncer -c vdirsyncer.conf discover > /dev/null 2>&1 || true
  vdirsyncer -c vdirsyncer.conf sync > vdirsyncer.out 2>&1 || { tail -3 vdirsyncer.out; exit 1; }
  /usr/bin/time -f '%e %M' -o vdirsyncer.time vdirsyncer -c vdirsyncer.conf sync > /dev/null 2>&1
  read -r v_s v_kb < vdirsyncer.time
  echo "vdirsyncer, the same folder in step: ${v_s} s, peak memory $((v_kb / 1024)) MiB"
fi
