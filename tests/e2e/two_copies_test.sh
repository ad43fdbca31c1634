#!/usr/bin/env bash
# Two copies of the program in one directory (two tmux windows), both
# writing cards at the same time and looking them up: no card is lost,
# neither copy shows an error, and the card file passes SQLite's integrity
# check.
#   $1 = the built program
. "$(dirname "$0")/lib.sh"

program=$(realpath -- "$1")
db=$E2E_DIR/Listings.dat
cards=${MORVANE_TWO_COPIES_CARDS:-15}

# The first copy runs in window 0 (lib.sh), the second in window 1.
e2e_start "$program"
_e2e_tmux new-window -d -t 1 -c "$E2E_DIR" \
  "env -u NO_COLOR $(printf '%q' "$program"); echo \$? > $(printf '%q' "$E2E_DIR/.exit-status-1"); exec sleep 600" ||
  e2e_fail "no second window"
_e2e_tmux resize-window -t 1 -x 80 -y 25 2>/dev/null || true

screen_of() { _e2e_tmux capture-pane -p -N -t "$1"; }
keys_to() { local w=$1; shift; _e2e_tmux send-keys -t "$w" "$@"; }

# wait_in WINDOW TEXT: TEXT shows in that window; any error box fails.
wait_in() {
  local w=$1 text=$2 deadline=$((SECONDS + E2E_TIMEOUT)) s
  while ((SECONDS <= deadline)); do
    s=$(screen_of "$w")
    if grep -qF -e "Press any key to go on" -e "not saved" -e "could not" <<<"$s"; then
      echo "FAIL: copy $w shows an error:" >&2
      printf '%s\n' "$s" >&2
      return 1
    fi
    grep -qF -- "$text" <<<"$s" && return 0
    sleep 0.02
  done
  echo "FAIL: \"$text\" did not show in copy $w" >&2
  screen_of "$w" >&2
  return 1
}

# write_cards WINDOW: writes the copy's cards one after another.
write_cards() {
  local w=$1 i
  wait_in "$w" "Press any Key." || return 1
  keys_to "$w" x
  for ((i = 1; i <= cards; i++)); do
    wait_in "$w" "Write new record" || return 1
    keys_to "$w" Enter
    wait_in "$w" " Press <Esc> to save this record. " || return 1
    keys_to "$w" -l "COPY$w CARD $i"
    keys_to "$w" Enter
    keys_to "$w" -l "Firm $w"
    keys_to "$w" Escape
    wait_in "$w" "records in data-base" || return 1
  done
}

write_cards 0 &
first=$!
write_cards 1 &
second=$!
wait "$first" || e2e_fail "the first copy failed"
wait "$second" || e2e_fail "the second copy failed"

# Each copy looks up the other's cards by company: the first one shows.
for w in 0 1; do
  other=$((1 - w))
  keys_to "$w" Right
  wait_in "$w" "STREET ADDRESS" || e2e_fail "no look-up menu in copy $w"
  keys_to "$w" Down Enter
  wait_in "$w" " Which Company? " || e2e_fail "no company prompt in copy $w"
  keys_to "$w" -l "FIRM $other"
  keys_to "$w" Enter
  wait_in "$w" "       Company:  FIRM $other" || e2e_fail "copy $w does not find the other's cards"
  keys_to "$w" Escape
  wait_in "$w" "records in data-base" || e2e_fail "copy $w did not go back to the menu"
  wait_in "$w" "There are  $((2 * cards))  records in data-base." || e2e_fail "copy $w miscounts: $(sqlite3 "$db" "SELECT count(*), group_concat(CAST(HEADING1 AS TEXT)) FROM Name; SELECT * FROM isam_counter")"
done

# Both end through the end question.
for w in 0 1; do
  keys_to "$w" Escape
  wait_in "$w" " Do you wish to end session? (Y/N) " || e2e_fail "no end question in copy $w"
  keys_to "$w" Y
done
e2e_wait_exit
e2e_expect_status 0
deadline=$((SECONDS + E2E_TIMEOUT))
until [ -s "$E2E_DIR/.exit-status-1" ] || ((SECONDS > deadline)); do sleep 0.05; done
[ "$(cat "$E2E_DIR/.exit-status-1" 2>/dev/null)" = 0 ] || e2e_fail "the second copy did not end well"

check=$(sqlite3 "$db" "PRAGMA integrity_check" 2>&1)
[ "$check" = ok ] || e2e_fail "integrity check: $check"
names=$(sqlite3 "$db" "SELECT CAST(HEADING1 AS TEXT) FROM Name ORDER BY 1")
for w in 0 1; do
  for ((i = 1; i <= cards; i++)); do
    grep -qxF "COPY$w CARD $i" <<<"$names" || e2e_fail "card $i of copy $w was lost"
  done
done
[ "$(wc -l <<<"$names")" = $((2 * cards)) ] || e2e_fail "the file holds other cards: $names"
echo "PASS: two copies, $((2 * cards)) cards"
