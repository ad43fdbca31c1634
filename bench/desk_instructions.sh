#!/bin/bash
# Instructions the desk spends on the key bench, counted by callgrind: a
# figure that other work on the machine does not move, unlike the times.
#
#   bench/desk_instructions.sh PROGRAM [OUT_DIR]
#
# Runs desk_bench.py --quick --only latency with PROGRAM under callgrind
# (three sessions: menu moves, the card form, the note pad; 100 keys each)
# and prints, per session, the instructions without start-up and those of
# the terminal's draw (NcursesTerminal::Impl::Render). Compare two builds
# by running it for each; the counts also hold the desktop clock's redraws,
# which depend on how long a session ran (about 1 % per second). Needs
# valgrind (apt-get install valgrind).
set -euo pipefail
program=$(realpath "${1:?usage: $0 PROGRAM [OUT_DIR]}")
out=${2:-$(mktemp -d "${TMPDIR:-/tmp}/desk-instructions.XXXXXX")}
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
cat > "$out/morvane" <<WRAP
#!/bin/sh
exec valgrind --tool=callgrind --callgrind-out-file=$out/callgrind.%p "$program" "\$@"
WRAP
chmod +x "$out/morvane"
ln -sf "$(dirname "$program")/morvane-cards" "$out/morvane-cards"
rm -f "$out"/callgrind.*
python3 "$here/desk_bench.py" "$out/morvane" --quick --no-abook --only latency >/dev/null
printf '%-10s %22s %18s\n' session "without start-up" "terminal draw"
names=(menu "card form" "note pad")
i=0
for f in $(ls -tr "$out"/callgrind.*); do
  callgrind_annotate --inclusive=yes "$f" 2>/dev/null > "$out/annotated"
  total=$(grep -m1 '^summary' "$f" | cut -d' ' -f2)
  startup=$(grep -E 'StartUp\(\) \[' "$out/annotated" | head -1 | awk '{print $1}' | tr -d ,)
  render=$(grep -E 'Impl::Render\(\) \[' "$out/annotated" | head -1 | awk '{print $1}' | tr -d ,)
  printf '%-10s %22s %18s\n' "${names[$i]:-?}" "$((total - startup))" "${render:-?}"
  i=$((i + 1))
done
echo "callgrind files: $out"
