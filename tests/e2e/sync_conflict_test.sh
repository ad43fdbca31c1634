#!/usr/bin/env bash
# A contact changed at the desk and on the phone between two vdirsyncer
# runs loses neither change: vdirsyncer's conflict command is
# `morvane-cards merge`, which merges the two versions field by field
# against the copy the last sync saw (as docs/sync.md configures it). And
# vdirsyncer running while `morvane-cards sync` runs loses no phone edit:
# a file vdirsyncer changed meanwhile is left for the next sync. Real
# Radicale and vdirsyncer on 127.0.0.1.
#   $1 = the built program; morvane-cards lies beside it.
. "$(dirname "$0")/lib.sh"

. "$(dirname "$0")/carddav.sh"
carddav_need_tools
cards_tool=$(dirname "$(realpath -- "$1")")/morvane-cards
E2E_TIMEOUT=20

carddav_start

# vdirsyncer between the server and the vdir.
carddav_vdirsyncer_config "$E2E_DIR/vdirsyncer.conf" \
  "[\"command\", \"$cards_tool\", \"merge\", \"--db\", \"$E2E_DIR/Listings.dat\"]"
yes | vsync discover
server_jane() { curl -s -u u:p "$base/u/book/jane.vcf" | tr -d '\r'; }
put_jane() {  # $1 = the NOTE, $2 = the number
  printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:jane-e2e-0001\r\nFN:Jane van der Berg\r\nN:van der Berg;Jane;;;\r\nEMAIL;TYPE=INTERNET:jane@example.org\r\nTEL;TYPE=CELL:%s\r\nNOTE:%s\r\nEND:VCARD\r\n' "$2" "$1" > "$srv/jane.vcf"
  code=$(dav -X PUT -H 'Content-Type: text/vcard' --data-binary "@$srv/jane.vcf" "$base/u/book/jane.vcf")
  [ "$code" = 201 ] || [ "$code" = 204 ] || e2e_fail "PUT jane.vcf: $code $(cat "$srv/answer")"
}
card_of_jane() { "$cards_tool" export --db "$E2E_DIR/Listings.dat" --format csv | grep JANE; }

vsync sync
cards_sync --create
vsync sync

# Both sides change Jane between two vdirsyncer runs: the desk her number
# (an import of her UID, as an edit at the desk stores it), the phone her note.
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:jane-e2e-0001\r\nFN:Jane van der Berg\r\nTEL:+31 20 555 0199\r\nEMAIL:jane@example.org\r\nEND:VCARD\r\n' > "$E2E_DIR/desk.vcf"
"$cards_tool" import --db "$E2E_DIR/Listings.dat" --format vcard "$E2E_DIR/desk.vcf" > "$E2E_DIR/import.out" 2>&1 ||
  e2e_fail "desk edit: $(cat "$E2E_DIR/import.out")"
cards_sync
grep -qF 'files: 1 written' "$E2E_DIR/sync.out" || e2e_fail "the desk's edit was not written: $(cat "$E2E_DIR/sync.out")"
put_jane "Call after six" "+31 20 555 0100"
vsync sync
jane=$(server_jane)
printf '%s\n' "$jane" | grep -qx 'TEL;TYPE=CELL:+31 20 555 0199' || e2e_fail "the desk's number is lost on the server: $jane"
printf '%s\n' "$jane" | grep -qx 'NOTE:Call after six' || e2e_fail "the phone's note is lost on the server: $jane"
printf '%s\n' "$jane" | grep -qx 'EMAIL;TYPE=INTERNET:jane@example.org' || e2e_fail "the e-mail is lost: $jane"
cards_sync
card_of_jane | grep -q 'CALL AFTER SIX' || e2e_fail "the phone's note did not reach the card: $(card_of_jane)"
card_of_jane | grep -q '555 0199' || e2e_fail "the desk's number is lost on the card: $(card_of_jane)"
vsync sync

# vdirsyncer and the sync at the same time, again and again, each round
# with a new note on the phone: at the end the card has the last one.
for round in 1 2 3 4 5; do
  put_jane "Round $round note" "+31 20 555 0199"
  vdirsyncer -c "$E2E_DIR/vdirsyncer.conf" sync > "$E2E_DIR/vdirsyncer.out" 2>&1 &
  vpid=$!
  sleep "0.0$((round * 2))"
  (cd "$E2E_DIR" && "$cards_tool" sync vdir) > "$E2E_DIR/sync.out" 2>&1
  wait "$vpid" || e2e_fail "vdirsyncer in round $round: $(cat "$E2E_DIR/vdirsyncer.out")"
  cards_sync
  card_of_jane | grep -q "ROUND $round NOTE" || e2e_fail "round $round: the phone's note is lost: $(card_of_jane)"
  vsync sync
  server_jane | grep -qx "NOTE:Round $round note" || e2e_fail "round $round: the server lost its note: $(server_jane)"
done
stop_server
echo "PASS: sync conflicts"
