#!/usr/bin/env bash
# Cards in Unicode end to end: names of many scripts imported in lower case
# are stored raised (TEXT that sqlite3 finds by name), exported and imported
# back unchanged, printed as UTF-8 labels through an lp of the test's own
# (its arguments and input recorded: the job's title, the letters); a card
# that sqlite3 stored is found by a look-up typed in lower case and shown in
# the browse; a CSV with bytes that are not UTF-8 adds nothing and says
# where; a card file of the earlier version (code page 437 BLOBs) is taken
# over by the first program that opens it.
#   $1 = the built program; morvane-cards lies beside it.
. "$(dirname "$0")/lib.sh"

program=$(realpath -- "$1")
cards=$(dirname "$program")/morvane-cards
db=$E2E_DIR/Listings.dat
decomposed=$(printf 'jose\xcc\x81')  # e and a combining acute accent

e2e_import_cards "$program" \
  'jürgen müller,,1 Hauptstraße,Köln,,50667,,,555-0101,' \
  'łukasz żółć,,2 ul. Długa,Kraków,,30-001,,,555-0102,' \
  'σωκράτης,,3 Οδός,Αθήνα,,10431,,,555-0103,' \
  'пётр иванов,,4 ул. Ленина,Москва,,101000,,,555-0104,' \
  '王小明,,5 长安街,北京,,100000,,,555-0105,' \
  "$decomposed,,6 Calle,Sevilla,,41001,,,555-0106,"

# Stored raised, in NFC, as text sqlite3 finds by name.
for name in 'JÜRGEN MÜLLER' 'ŁUKASZ ŻÓŁĆ' 'ΣΩΚΡΆΤΗΣ' 'ПЁТР ИВАНОВ' '王小明' 'JOSÉ'; do
  [ "$(sqlite3 "$db" "SELECT count(*) FROM Name WHERE HEADING1 = '$name' AND typeof(HEADING1) = 'text'")" = 1 ] ||
    e2e_fail "$name is not stored as text: $(sqlite3 "$db" 'SELECT HEADING1 FROM Name')"
done
[ "$(sqlite3 "$db" "SELECT CITY FROM Name WHERE HEADING1 = 'ŁUKASZ ŻÓŁĆ'")" = "KRAKÓW" ] ||
  e2e_fail "the city was not raised"

# Exported and imported back: the same cards, letter for letter.
(cd "$E2E_DIR" && "$cards" export --format csv --out first.csv && "$cards" export --format vcard --out first.vcf) ||
  e2e_fail "export failed"
grep -qF 'ПЁТР ИВАНОВ,,4 УЛ. ЛЕНИНА,МОСКВА' "$E2E_DIR/first.csv" || e2e_fail "CSV: $(cat "$E2E_DIR/first.csv")"
grep -qF 'FN:ΣΩΚΡΆΤΗΣ' "$E2E_DIR/first.vcf" || e2e_fail "vCard: $(cat "$E2E_DIR/first.vcf")"
grep -q '?' "$E2E_DIR/first.csv" && e2e_fail "a letter became \"?\": $(cat "$E2E_DIR/first.csv")"
for format in csv vcard; do
  ext=$([ $format = csv ] && echo csv || echo vcf)
  (cd "$E2E_DIR" && "$cards" import --format $format --create --db back-$format.dat first.$ext > /dev/null &&
    "$cards" export --format csv --db back-$format.dat --out back-$format.csv) || e2e_fail "$format round trip failed"
  cmp "$E2E_DIR/first.csv" "$E2E_DIR/back-$format.csv" || e2e_fail "the $format round trip changed the cards"
done

# Bytes that are not UTF-8: nothing is added, the line is named.
printf 'HEADING1,CITY\nGOOD,ONE\nM\x81LLER,TWO\n' > "$E2E_DIR/bad.csv"
(cd "$E2E_DIR" && "$cards" import --format csv bad.csv > out.txt 2> err.txt) && e2e_fail "a CSV that is not UTF-8 was taken"
grep -qF 'line 3: the text is not UTF-8' "$E2E_DIR/err.txt" || e2e_fail "bad CSV: $(cat "$E2E_DIR/err.txt")"
[ "$(sqlite3 "$db" 'SELECT count(*) FROM Name')" = 6 ] || e2e_fail "the bad CSV added cards"

# A card sqlite3 stores the ordinary way.
sqlite3 "$db" "INSERT INTO Name(HEADING1, CITY, PHONE1) VALUES('HAL 5000', 'URBANA', '555-9000')" ||
  e2e_fail "sqlite3 failed"

# Labels for every card through an lp that records its arguments and input.
mkdir "$E2E_DIR/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s/lp-args.txt"\ncat > "%s/lp-input.txt"\n' "$E2E_DIR" "$E2E_DIR" \
  > "$E2E_DIR/bin/lp"
chmod +x "$E2E_DIR/bin/lp"
saved_path=$PATH
export PATH="$E2E_DIR/bin:$PATH"
E2E_PRINTER=""  # the default printer: lp
e2e_start "$program"
export PATH=$saved_path
e2e_past_title
e2e_wait_text "There are  7  records in data-base."
e2e_keys Right Right Right
e2e_wait_text "Street Address"
e2e_keys Enter
e2e_wait_text "Be sure labels are aligned. and follow prompts below." 10
e2e_keys x
e2e_wait_text "Which Contact?" 12
e2e_keys Enter
e2e_wait_text " 7  labels were printed." 20
deadline=$((SECONDS + E2E_TIMEOUT))
until grep -qF '王小明' "$E2E_DIR/lp-input.txt" 2>/dev/null; do
  ((SECONDS <= deadline)) || e2e_fail "lp did not get the labels"
  sleep 0.05
done
[ "$(cat "$E2E_DIR/lp-args.txt")" = $'-t\nMorvane mailing labels' ] ||
  e2e_fail "lp was run with: $(cat "$E2E_DIR/lp-args.txt")"
for line in 'JÜRGEN MÜLLER' '1 HAUPTSTRASSE' 'KÖLN,   50667' 'ΣΩΚΡΆΤΗΣ' 'ΑΘΉΝΑ,   10431' 'МОСКВА,   101000' \
  '5 长安街' 'JOSÉ' 'HAL 5000'; do
  [ "$line" = '1 HAUPTSTRASSE' ] && line='1 HAUPTSTRAßE'  # ß stays as it is
  grep -qF -- "$line"$'\r' "$E2E_DIR/lp-input.txt" || e2e_fail "lp did not get \"$line\": $(cat -v "$E2E_DIR/lp-input.txt")"
done
iconv -f UTF-8 -t UTF-8 "$E2E_DIR/lp-input.txt" > /dev/null || e2e_fail "the labels are not UTF-8"
e2e_keys n
e2e_wait_text "records in data-base"

# The card sqlite3 stored, found by a look-up typed in lower case.
e2e_wait_text "Write new record" 3  # the menu opens on Create
e2e_keys Right
e2e_wait_text "STREET ADDRESS" 5
e2e_keys Enter
e2e_wait_text "Which Contact?" 12
e2e_type "hal"
e2e_keys Enter
e2e_wait_text "       Contact:  HAL 5000" 4
e2e_wait_text "          City:  URBANA" 7
e2e_keys Escape
e2e_wait_text "records in data-base"

# ---- a card file of the earlier version ----
e2e_fresh
db=$E2E_DIR/Listings.dat
columns="HEADING1 BLOB NOT NULL DEFAULT x'', HEADING2 BLOB NOT NULL DEFAULT x'', ADDRESS BLOB NOT NULL DEFAULT x'',
  CITY BLOB NOT NULL DEFAULT x'', STATE BLOB NOT NULL DEFAULT x'', ZIP BLOB NOT NULL DEFAULT x'',
  COMMENTS BLOB NOT NULL DEFAULT x'', COMMENTS2 BLOB NOT NULL DEFAULT x'', PHONE1 BLOB NOT NULL DEFAULT x'',
  PHONE2 BLOB NOT NULL DEFAULT x''"
indexes=""
for pair in Names:HEADING1 Names2:HEADING2 Street:ADDRESS Town:CITY Area:STATE Zipcode:ZIP Notes:COMMENTS \
  Notes2:COMMENTS2 Ph1:PHONE1 Ph2:PHONE2; do
  indexes+="CREATE INDEX ${pair%%:*} ON Name(${pair#*:});"
done
sqlite3 "$db" "PRAGMA journal_mode=WAL; CREATE TABLE Name($columns);
  CREATE TABLE isam_counter(tbl TEXT PRIMARY KEY, records INTEGER NOT NULL);
  INSERT INTO isam_counter VALUES('Name', 2);
  INSERT INTO Name(HEADING1, CITY) VALUES(x'48414e53204d814c4c4552', x'4b99404c4e'), (x'4652414e874f4953', x'5041524953');
  $indexes" > /dev/null || e2e_fail "sqlite3 failed"
(cd "$E2E_DIR" && "$cards" export --format csv) > "$E2E_DIR/earlier.csv" || e2e_fail "the earlier file was not read"
grep -qF 'HANS MÜLLER,,,K' "$E2E_DIR/earlier.csv" || e2e_fail "earlier cards: $(cat "$E2E_DIR/earlier.csv")"
grep -qF 'FRANÇOIS,,,PARIS' "$E2E_DIR/earlier.csv" || e2e_fail "earlier cards: $(cat "$E2E_DIR/earlier.csv")"
[ "$(sqlite3 "$db" "SELECT type FROM pragma_table_info('Name') WHERE name = 'HEADING1'")" = TEXT ] ||
  e2e_fail "the earlier card file was not converted"
[ "$(sqlite3 "$db" "SELECT count(*) FROM Name WHERE HEADING1 = 'HANS MÜLLER'")" = 1 ] ||
  e2e_fail "the converted card is not found by name"
[ "$(sqlite3 "$db" "PRAGMA integrity_check")" = ok ] || e2e_fail "the converted file is damaged"
echo "PASS"
