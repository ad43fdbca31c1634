#!/usr/bin/env bash
# Cards in step with a CardDAV address book, through real components: a
# Radicale server of the scenario's own (127.0.0.1, a free port, no
# authentication, its own storage) holds a contact with an e-mail address,
# a birthday and a mixed-case name; vdirsyncer (its own configuration and
# status folder) keeps a vdir in step with it, and `morvane-cards sync` the
# card file with the vdir. Round trips through the desk program: the
# server's contact shows at the desk; a card typed at the desk reaches the
# server; an edit at the desk reaches the server with the e-mail, the
# birthday, the name's spelling and the UID kept; a sync with nothing
# changed writes nothing; khard lists the vdir.
#   $1 = the built program; morvane-cards lies beside it.
. "$(dirname "$0")/lib.sh"

. "$(dirname "$0")/carddav.sh"
carddav_need_tools
cards_tool=$(dirname "$(realpath -- "$1")")/morvane-cards
E2E_TIMEOUT=20

carddav_start

# vdirsyncer between the server and the vdir.
carddav_vdirsyncer_config "$E2E_DIR/vdirsyncer.conf" '"a wins"'
yes | vsync discover
# Every contact on the server, one after the other.
server_contacts() {
  dav -X PROPFIND -H 'Depth: 1' "$base/u/book/" > /dev/null
  grep -oE '<([A-Za-z0-9]+:)?href>[^<]+\.vcf</([A-Za-z0-9]+:)?href>' "$srv/answer" | sed -E 's/<[^>]*>//g' |
    while read -r href; do curl -s -u u:p "$base$href"; done
}

# Server -> desk.
vsync sync
cards_sync --create
grep -qF 'cards: 1 added, 0 updated, 0 removed; files: 0 written, 0 removed, 0 skipped' "$E2E_DIR/sync.out" ||
  e2e_fail "first sync: $(cat "$E2E_DIR/sync.out")"

look_up() {
  e2e_keys Right
  e2e_wait_text "STREET ADDRESS"
  e2e_keys Enter
  e2e_wait_text " Which Contact? " 12
  e2e_type "$1"
  e2e_keys Enter
}
e2e_start "$1"
e2e_past_title
e2e_wait_text "Write new record"
look_up "jane"
e2e_wait_text "       Contact:  JANE VAN DER BERG   " 4
e2e_wait_text "  Telephone #1:  +31 20 555 0100" 12
e2e_keys Escape
e2e_wait_text "records in data-base"

# A card typed at the desk -> server. (The menu opens on HELP after a look-up.)
e2e_keys Right
e2e_wait_text "Write new record"
e2e_keys Enter
e2e_wait_text " Press <Esc> to save this record. " 20
e2e_type "Al Desk"
e2e_keys Enter
e2e_type "Desk Co"
for _ in 1 2 3 4 5 6 7; do e2e_keys Enter; done
e2e_type "555-0142"
e2e_keys Escape
e2e_wait_text " 2  records in data-base"
e2e_end_session
cards_sync
grep -qF 'cards: 0 added, 0 updated, 0 removed; files: 1 written, 0 removed, 0 skipped' "$E2E_DIR/sync.out" ||
  e2e_fail "sync of the new card: $(cat "$E2E_DIR/sync.out")"
vsync sync
server_contacts > "$srv/all.vcf"
grep -q '^FN:AL DESK' "$srv/all.vcf" || e2e_fail "the desk's card is not on the server: $(cat "$srv/all.vcf")"
grep -q '^ORG:DESK CO' "$srv/all.vcf" || e2e_fail "the desk's company is not on the server"

# An edit at the desk -> server, with the rest of the contact kept.
e2e_restart "$1"
e2e_past_title
e2e_wait_text "Write new record"
look_up "jane"
e2e_wait_text "       Contact:  JANE VAN DER BERG   " 4
e2e_keys F4
e2e_wait_text " Press <Esc> to save this record. " 20
for _ in 1 2 3 4 5 6 7 8; do e2e_keys Enter; done
e2e_type "+31 20 555 0199"
e2e_keys Escape
e2e_wait_text " File Updated. " 23
e2e_wait_text "records in data-base"
e2e_end_at_help
cards_sync
grep -qF 'files: 1 written' "$E2E_DIR/sync.out" || e2e_fail "sync of the edit: $(cat "$E2E_DIR/sync.out")"
vsync sync
jane=$(curl -s -u u:p "$base/u/book/jane.vcf" | tr -d '\r')
for line in 'UID:jane-e2e-0001' 'FN:Jane van der Berg' 'N:van der Berg;Jane;;;' 'EMAIL;TYPE=INTERNET:jane@example.org' \
  'BDAY:1980-04-01' 'TEL;TYPE=CELL:+31 20 555 0199'; do
  printf '%s\n' "$jane" | grep -qxF "$line" || e2e_fail "the server's contact lacks \"$line\": $jane"
done
printf '%s\n' "$jane" | grep -q '0100' && e2e_fail "the old number is still on the server: $jane"

# A sync with nothing changed writes nothing: no file, no card, no upload.
stamps() { ls -li --time-style=+%s.%N "$vd"; }
before=$(stamps)
revs=$(sqlite3 "$E2E_DIR/Listings.dat" 'SELECT card, uid, rev FROM card_identity ORDER BY card')
cards_sync
grep -qF 'cards: 0 added, 0 updated, 0 removed; files: 0 written, 0 removed, 0 skipped' "$E2E_DIR/sync.out" ||
  e2e_fail "sync with nothing changed: $(cat "$E2E_DIR/sync.out")"
[ "$(stamps)" = "$before" ] || e2e_fail "a sync with nothing changed touched files: $(diff <(echo "$before") <(stamps))"
[ "$(sqlite3 "$E2E_DIR/Listings.dat" 'SELECT card, uid, rev FROM card_identity ORDER BY card')" = "$revs" ] ||
  e2e_fail "a sync with nothing changed revised cards"
vsync sync
grep -q 'Copying' "$E2E_DIR/vdirsyncer.out" && e2e_fail "vdirsyncer found changes: $(cat "$E2E_DIR/vdirsyncer.out")"

# khard reads the same folder.
if command -v khard > /dev/null; then
  printf '[addressbooks]\n[[phone]]\npath = %s/\n[general]\ndefault_action = list\n' "$vd" > "$E2E_DIR/khard.conf"
  listed=$(khard -c "$E2E_DIR/khard.conf" list --parsable 2>&1)
  [ "$(printf '%s\n' "$listed" | grep -c .)" = 2 ] || e2e_fail "khard lists: $listed"
  printf '%s\n' "$listed" | grep -q 'Jane van der Berg' || e2e_fail "khard lacks Jane: $listed"
else
  echo "SKIP: khard is not installed (the vdir is not listed)"
fi
stop_server
echo "PASS: phone sync"
