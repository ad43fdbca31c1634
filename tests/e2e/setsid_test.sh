#!/usr/bin/env bash
# Started without a controlling terminal (setsid), with a terminal on
# standard input and output, as su - USER -c morvane starts it: the desk
# runs on that terminal, a desk tool opens and closes, a new window size
# is followed without a key (no SIGWINCH comes without a controlling
# terminal), the program ends through the end question with status 0 and
# the terminal is put back.
. "$(dirname "$0")/lib.sh"
program=$(realpath -- "$1")
setsid=$(command -v setsid) || { echo "SKIP: setsid is not installed"; exit 0; }

e2e_start "$setsid" -w "$program"
e2e_past_title
e2e_keys F5
e2e_wait_text "╡ Calculator ╞" 5
e2e_keys Escape
e2e_wait_gone "╡ Calculator ╞"
_e2e_tmux resize-window -t 0 -x 70 -y 20
e2e_wait_text "this one is 70 x 20." 1
_e2e_tmux resize-window -t 0 -x 80 -y 25
e2e_wait_gone "this one is 70 x 20."
e2e_end_session
e2e_expect_restored
