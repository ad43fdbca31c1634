#!/usr/bin/env bash
# Measures the program's CPU use while it waits: 10 s at "Press any Key."
# and 10 s at the menu. Not part of the test run (it takes 20 s); run it by
# hand with the program's path: tests/e2e/idle_cpu.sh build/morvane
. "$(dirname "$0")/lib.sh"
E2E_TIMEOUT=15
e2e_start "$1"
e2e_wait_text "Press any Key." 24
hz=$(getconf CLK_TCK)
a=$(e2e_cpu_ticks); sleep 10; b=$(e2e_cpu_ticks)
echo "Press any Key.: $(awk -v t=$((b - a)) -v hz="$hz" 'BEGIN { printf "%.2f", 100 * t / hz / 10 }') % of one core"
e2e_keys x
e2e_wait_text "records in data-base."
a=$(e2e_cpu_ticks); sleep 10; b=$(e2e_cpu_ticks)
echo "menu:           $(awk -v t=$((b - a)) -v hz="$hz" 'BEGIN { printf "%.2f", 100 * t / hz / 10 }') % of one core"
