#!/usr/bin/env bash
# One command keeps the card file in step with a phone:
# `morvane-cards sync DIR --vdirsyncer PAIR` runs vdirsyncer, the sync, and
# vdirsyncer again when the sync changed files. Real Radicale and
# vdirsyncer on 127.0.0.1; a vdirsyncer earlier on PATH logs each call it
# gets and runs the real one. A contact changed on the server comes into
# its card, a card changed at the desk reaches the server, a run with
# nothing changed calls vdirsyncer once, a dry run never after the sync;
# a bad pair, a pair that looks like an option and a missing vdirsyncer
# are told and leave the card file as it was.
#   $1 = the built program; morvane-cards lies beside it.
. "$(dirname "$0")/lib.sh"

. "$(dirname "$0")/carddav.sh"
carddav_need_tools
cards_tool=$(dirname "$(realpath -- "$1")")/morvane-cards

carddav_start

export VDIRSYNCER_CONFIG="$E2E_DIR/vdirsyncer.conf"
carddav_vdirsyncer_config "$VDIRSYNCER_CONFIG" '"a wins"'
mkdir -p "$E2E_DIR/bin"
yes | vdirsyncer discover > "$E2E_DIR/discover.out" 2>&1 || e2e_fail "discover: $(cat "$E2E_DIR/discover.out")"

# The logging vdirsyncer: one line per call, its arguments.
cat > "$E2E_DIR/bin/vdirsyncer" << EOF_WRAPPER
#!/bin/sh
printf '%s\n' "\$*" >> "$E2E_DIR/calls"
exec $(command -v vdirsyncer) "\$@"
EOF_WRAPPER
chmod +x "$E2E_DIR/bin/vdirsyncer"
export PATH="$E2E_DIR/bin:$PATH"

# one_command ARGS...: the sync with vdirsyncer around it, from the scenario's
# folder (and PATH=$tool_path if set); its output in out and err, its status
# in status, vdirsyncer's calls in calls.
tool_path=
one_command() {
  : > "$E2E_DIR/calls"
  (cd "$E2E_DIR" && PATH=${tool_path:-$PATH} "$cards_tool" sync vdir --vdirsyncer "$@") \
    > "$E2E_DIR/out" 2> "$E2E_DIR/err"
  status=$?
  calls=$(cat "$E2E_DIR/calls")
}
must_pass() {
  one_command "$@"
  [ "$status" -eq 0 ] || e2e_fail "sync --vdirsyncer $*: status $status: $(cat "$E2E_DIR/err")"
}
card_of_jane() { "$cards_tool" export --db "$E2E_DIR/Listings.dat" --format csv | grep JANE; }
put_jane() {  # $1 = the number
  printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:jane-e2e-0001\r\nFN:Jane van der Berg\r\nN:van der Berg;Jane;;;\r\nEMAIL;TYPE=INTERNET:jane@example.org\r\nTEL;TYPE=CELL:%s\r\nEND:VCARD\r\n' "$1" > "$srv/jane.vcf"
  code=$(dav -X PUT -H 'Content-Type: text/vcard' --data-binary "@$srv/jane.vcf" "$base/u/book/jane.vcf")
  [ "$code" = 201 ] || [ "$code" = 204 ] || e2e_fail "PUT jane.vcf: $code $(cat "$srv/answer")"
}

# Server -> card, one command each: the contact, then a change of it.
must_pass book --create
grep -qxF 'cards: 1 added, 0 updated, 0 removed; files: 0 written, 0 removed, 0 skipped' "$E2E_DIR/out" ||
  e2e_fail "first run: $(cat "$E2E_DIR/out")"
[ "$calls" = "sync book" ] || e2e_fail "first run called vdirsyncer: $calls"
grep -q 'Copying (uploading) item jane-e2e-0001 to local' "$E2E_DIR/err" ||
  e2e_fail "vdirsyncer's copies are not shown: $(cat "$E2E_DIR/err")"
put_jane "+31 20 555 0177"
must_pass book
card_of_jane | grep -qF '+31 20 555 0177' || e2e_fail "the server's change is not on the card: $(card_of_jane)"

# Card -> server: a changed card; a dry run first calls vdirsyncer only before.
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:jane-e2e-0001\r\nFN:Jane van der Berg\r\nN:van der Berg;Jane;;;\r\nTEL;TYPE=CELL:+31 20 555 0142\r\nEND:VCARD\r\n' > "$E2E_DIR/desk.vcf"
"$cards_tool" import --db "$E2E_DIR/Listings.dat" --format vcard "$E2E_DIR/desk.vcf" > /dev/null ||
  e2e_fail "the change at the desk was not imported"
must_pass book --dry-run
[ "$calls" = "sync book" ] || e2e_fail "a dry run called vdirsyncer: $calls"
grep -qF 'files: 1 written' "$E2E_DIR/out" || e2e_fail "dry run: $(cat "$E2E_DIR/out")"
curl -s -u u:p "$base/u/book/jane.vcf" | grep -qF '0142' && e2e_fail "a dry run uploaded the desk's change"
must_pass book
[ "$calls" = $'sync book\nsync book' ] || e2e_fail "a run that wrote a file called vdirsyncer: $calls"
jane=$(curl -s -u u:p "$base/u/book/jane.vcf" | tr -d '\r')
for line in 'UID:jane-e2e-0001' 'EMAIL;TYPE=INTERNET:jane@example.org' 'TEL;TYPE=CELL:+31 20 555 0142'; do
  printf '%s\n' "$jane" | grep -qxF "$line" || e2e_fail "the server's contact lacks \"$line\": $jane"
done

# Nothing changed: vdirsyncer once, nothing to upload.
must_pass book
grep -qxF 'cards: 0 added, 0 updated, 0 removed; files: 0 written, 0 removed, 0 skipped' "$E2E_DIR/out" ||
  e2e_fail "run with nothing changed: $(cat "$E2E_DIR/out")"
[ "$calls" = "sync book" ] || e2e_fail "a run with nothing changed called vdirsyncer: $calls"

# Failures: the card file untouched, vdirsyncer not called where the pair is refused.
cp "$E2E_DIR/Listings.dat" "$E2E_DIR/before.dat"
nowhere="$E2E_DIR/nowhere"
mkdir -p "$nowhere"
# case: PATH | pair | status | calls | the line standard error ends with (a regular expression)
while IFS='|' read -r tool_path pair want_status want_calls message; do
  one_command "$pair"
  [ "$status" -eq "$want_status" ] || e2e_fail "pair \"$pair\": status $status, not $want_status: $(cat "$E2E_DIR/err")"
  [ "$calls" = "$want_calls" ] || e2e_fail "pair \"$pair\": vdirsyncer called: $calls"
  tail -2 "$E2E_DIR/err" | grep -qxE -- "$message" || e2e_fail "pair \"$pair\": $(cat "$E2E_DIR/err")"
  [ -s "$E2E_DIR/out" ] && e2e_fail "pair \"$pair\": the sync ran: $(cat "$E2E_DIR/out")"
  cmp -s "$E2E_DIR/Listings.dat" "$E2E_DIR/before.dat" || e2e_fail "pair \"$pair\": the card file changed"
done << CASES
|nosuch|1|sync nosuch|morvane-cards: vdirsyncer sync nosuch \(before the sync\) failed with status 1: error: Pair nosuch does not exist\..*; the card file was not synced \(vdir may be half updated\)
|-c|2||morvane-cards: --vdirsyncer needs the name of a pair, not empty and not beginning with "-" \(got "-c"\)
||2||morvane-cards: --vdirsyncer needs the name of a pair, not empty and not beginning with "-" \(got ""\)
$nowhere|book|1||morvane-cards: vdirsyncer sync book \(before the sync\) failed: vdirsyncer not found on PATH; the card file was not synced
CASES
tool_path=
stop_server
echo "PASS: sync with vdirsyncer"
