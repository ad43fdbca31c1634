#!/usr/bin/env bash
# The program killed (SIGKILL) at random moments while cards are written
# one after another through the form. After every kill the card file passes
# SQLite's integrity check, holds every card whose form had closed with the
# card counted on the desktop, holds no card twice and nothing that was not
# typed, and the next start opens it and counts its cards right.
#   $1 = the built program
# MORVANE_KILL_ROUNDS (default 20) sets the number of kills; the random
# moments follow MORVANE_KILL_SEED (default: a new seed, printed).
. "$(dirname "$0")/lib.sh"

program=$(realpath -- "$1")
db=$E2E_DIR/Listings.dat
rounds=${MORVANE_KILL_ROUNDS:-20}
seed=${MORVANE_KILL_SEED:-$((RANDOM * 32768 + RANDOM))}
RANDOM=$seed
echo "kill test: $rounds kills, seed $seed"

restart() { e2e_restart "$program"; }

# poll_text TEXT: like e2e_wait_text, but returns 1 (without failing) when
# the program is gone or the time is up.
poll_text() {
  local deadline=$((SECONDS + E2E_TIMEOUT))
  while ((SECONDS <= deadline)); do
    e2e_capture 2>/dev/null | grep -qF -- "$1" && return 0
    [ -n "$(e2e_pid)" ] || return 1
    sleep 0.02
  done
  return 1
}

# The number of cards the desktop shows, once it shows.
desktop_count() {
  local n deadline=$((SECONDS + E2E_TIMEOUT))
  while ((SECONDS <= deadline)); do
    n=$(e2e_capture 2>/dev/null | sed -n 's/.*There are  *\([0-9][0-9]*\)  *records in data-base\..*/\1/p')
    [ -n "$n" ] && { echo "$n"; return 0; }
    sleep 0.02
  done
  e2e_fail "the desktop did not show its card count"
}

stored_names() {
  # A start killed while it made the card file may leave it without the
  # table yet: then it holds no card (the next start makes the table).
  local tables
  tables=$(sqlite3 "$db" "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'Name'" 2>&1)
  [ "$tables" = 0 ] && return
  sqlite3 "$db" "SELECT CAST(HEADING1 AS TEXT) FROM Name ORDER BY 1" 2>&1
}

confirmed=()   # names of the cards seen stored
typed=0        # cards whose form was filled in
late=0         # cards stored by a program killed before it showed them counted
for ((round = 1; round <= rounds; round++)); do
  restart
  # A few rounds are killed during the start, before the menu (the first
  # while it makes the card file).
  if ((round % 7 == 1)); then
    e2e_wait_text "Halcyte Morvane"
    sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
  else
    e2e_wait_text "Press any Key." 24
    e2e_keys x
    shown=$(desktop_count)
    real=$(sqlite3 "$db" "SELECT count(*) FROM Name")
    [ "$shown" = "$real" ] || e2e_fail "round $round: the desktop counts $shown cards, the file holds $real"
    [ "$real" -ge "${#confirmed[@]}" ] || e2e_fail "round $round: cards were lost"
    pid=$(e2e_pid)
    [ -n "$pid" ] || e2e_fail "round $round: the program is not running"
    # Odd rounds: a killer at a random moment within the next 0.05 to 0.8
    # seconds. Even rounds: killed 0-9 ms after the Escape that stores a
    # chosen card, while the card is being written.
    killer=
    at_card=0
    if ((round % 2)); then
      (sleep "0.$((RANDOM % 7 + 1))$((RANDOM % 10))"; kill -KILL "$pid" 2>/dev/null) &
      killer=$!
    else
      at_card=$((RANDOM % 3 + 1))
    fi
    cards_this_round=0
    while [ -n "$(e2e_pid)" ]; do
      poll_text "Write new record" || break
      e2e_keys Enter 2>/dev/null || break
      poll_text " Press <Esc> to save this record. " || break
      typed=$((typed + 1))
      name="KILL $round-$typed"
      e2e_type "$name" 2>/dev/null || break
      e2e_keys Enter Enter Enter 2>/dev/null || break
      e2e_type "Town $typed" 2>/dev/null || break
      e2e_keys Escape 2>/dev/null || break
      cards_this_round=$((cards_this_round + 1))
      if ((cards_this_round == at_card)); then
        sleep "0.00$((RANDOM % 10))"
        kill -KILL "$pid" 2>/dev/null
        break
      fi
      real=$(( ${#confirmed[@]} + 1 ))
      # Stored once the desktop is back and counts it.
      poll_text "There are  $real  records in data-base." || break
      confirmed+=("$name")
    done
    [ -z "$killer" ] || wait "$killer" 2>/dev/null
  fi
  pid=$(e2e_pid)
  [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null
  deadline=$((SECONDS + E2E_TIMEOUT))
  while [ -n "$(e2e_pid)" ] && ((SECONDS <= deadline)); do sleep 0.02; done
  [ -z "$(e2e_pid)" ] || e2e_fail "round $round: the program outlived SIGKILL"

  # The file after the kill (the -wal file beside it is part of it).
  if [ -e "$db" ]; then
    check=$(sqlite3 "$db" "PRAGMA integrity_check" 2>&1)
    [ "$check" = ok ] || e2e_fail "round $round: integrity check: $check"
    names=$(stored_names)
    for n in "${confirmed[@]}"; do
      grep -qxF "$n" <<<"$names" || e2e_fail "round $round: card $n was lost; stored: $names"
    done
    dups=$(sort <<<"$names" | uniq -d)
    [ -z "$dups" ] || e2e_fail "round $round: stored twice: $dups"
    while IFS= read -r n; do
      [ -z "$n" ] || [[ $n =~ ^KILL\ [0-9]+-[0-9]+$ ]] || e2e_fail "round $round: a card nobody typed: $n"
      # A card stored but not yet seen counted still counts from now on.
      if [ -n "$n" ] && ! printf '%s\n' "${confirmed[@]}" | grep -qxF "$n"; then
        confirmed+=("$n")
        late=$((late + 1))
      fi
    done <<<"$names"
  elif ((${#confirmed[@]})); then
    e2e_fail "round $round: Listings.dat is gone"
  fi
done

# A last start: the file opens and every card is there.
restart
e2e_wait_text "Press any Key." 24
e2e_keys x
shown=$(desktop_count)
[ "$shown" = "${#confirmed[@]}" ] || e2e_fail "the last start counts $shown cards, ${#confirmed[@]} were stored"
((${#confirmed[@]} >= rounds / 2)) || e2e_fail "only ${#confirmed[@]} cards were stored in $rounds rounds"
echo "PASS: $rounds kills, ${#confirmed[@]} cards stored ($late of them just before a kill), $typed typed"
