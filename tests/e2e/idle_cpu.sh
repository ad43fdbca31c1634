#!/usr/bin/env bash
# Measures the program while it waits: 10 s at "Press any Key." and 10 s at
# the menu, the processor time of all its threads (to the nanosecond, from
# /proc/PID/task/*/schedstat) and its wake-ups (the voluntary context
# switches of all its threads, from /proc/PID/task/*/status: one each time a
# thread that blocked in poll() or a sleep is woken). Not part of the test run (it
# takes 20 s); run it by hand with the program's path:
#   tests/e2e/idle_cpu.sh build/morvane
. "$(dirname "$0")/lib.sh"
E2E_TIMEOUT=15
e2e_start "$1"

# cpu_ns_and_switches: "NANOSECONDS SWITCHES" used by the program so far.
cpu_ns_and_switches() {
  local pid
  pid=$(e2e_pid)
  [ -n "$pid" ] || e2e_fail "the program is not running"
  awk 'FILENAME ~ /schedstat$/ { ns += $1; next }
       /^voluntary_ctxt_switches:/ { sw += $2 }
       END { printf "%d %d\n", ns, sw }' /proc/"$pid"/task/*/schedstat /proc/"$pid"/task/*/status
}

# measure NAME: ten seconds of waiting.
measure() {
  local a b
  read -r -a a < <(cpu_ns_and_switches)
  sleep 10
  read -r -a b < <(cpu_ns_and_switches)
  awk -v name="$1" -v ns=$((b[0] - a[0])) -v sw=$((b[1] - a[1])) \
    'BEGIN { printf "%-16s %.3f %% of one core, %.1f wake-ups a second\n", name, ns / 1e9 / 10 * 100, sw / 10 }'
}

e2e_wait_text "Press any Key." 24
measure "Press any Key.:"
e2e_keys x
e2e_wait_text "records in data-base."
measure "menu:"
