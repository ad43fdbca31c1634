#!/usr/bin/env bash
# Every way out puts the terminal back: a termination or interrupt signal,
# a hang-up, a crash; and a terminal that goes away ends the program rather
# than leaving it spinning.
. "$(dirname "$0")/lib.sh"
program=$1

# at_menu: a fresh start, up to the desktop with the menu.
at_menu() {
  e2e_fresh
  e2e_start "$program"
  e2e_wait_text "Press any Key." 24
  e2e_keys x
  e2e_wait_text "records in data-base."
}

for case in TERM:143 INT:130 HUP:129 SEGV:139; do
  sig=${case%:*}
  at_menu
  kill -"$sig" "$(e2e_pid)"
  e2e_wait_exit
  e2e_expect_status "${case#*:}"
  e2e_expect_restored
done

# The terminal itself goes away.
at_menu
pid=$(e2e_pid)
_e2e_tmux kill-server
deadline=$((SECONDS + E2E_TIMEOUT))
while kill -0 "$pid" 2>/dev/null && [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" != Z ]; do
  ((SECONDS <= deadline)) || { echo "FAIL: the program outlived its terminal" >&2; exit 1; }
  sleep 0.05
done
echo "PASS: signals"
