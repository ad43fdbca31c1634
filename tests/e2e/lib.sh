# End-to-end harness: runs the program in a private tmux server at 80 x 25
# in a fresh temporary directory, types keys into it and reads the screen
# back. Source it from a scenario script that gets the program's path as $1:
#
#   . "$(dirname "$0")/lib.sh"
#   e2e_start "$1"              # the program, started in a new directory
#   e2e_wait_text "Press any Key."
#   e2e_keys x                  # tmux key names: Enter, Escape, F1, Left, M-c ...
#   e2e_wait_exit               # its exit status in $E2E_STATUS
#
# Every helper fails the scenario (exit 1, with the screen printed) when
# what it waits for does not come within E2E_TIMEOUT seconds.

set -u

E2E_TIMEOUT=${E2E_TIMEOUT:-10}
E2E_SOCKET="morvane-e2e-$$-$RANDOM"
E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/morvane-e2e-XXXXXX")
E2E_PRINTER="$E2E_DIR/printer-out.txt"
E2E_STATUS=
E2E_PROGRAM=
E2E_LIB_DIR=$(dirname "$(realpath -- "${BASH_SOURCE[0]}")")
E2E_MODEM_PID=

_e2e_tmux() { tmux -f /dev/null -L "$E2E_SOCKET" "$@"; }

e2e_cleanup() {
  _e2e_tmux kill-server >/dev/null 2>&1 || true
  rm -rf "$E2E_DIR"
}
trap e2e_cleanup EXIT

# e2e_fresh: ends the running program's terminal and starts over in a new
# temporary directory (a second start within one scenario).
e2e_fresh() {
  e2e_cleanup
  E2E_SOCKET="morvane-e2e-$$-$RANDOM"
  E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/morvane-e2e-XXXXXX")
  E2E_PRINTER="$E2E_DIR/printer-out.txt"
  E2E_STATUS=
}

# Prints the screen and fails the scenario.
e2e_fail() {
  echo "FAIL: $*" >&2
  echo "---- screen ----" >&2
  e2e_capture >&2 || true
  echo "----------------" >&2
  exit 1
}

# e2e_start PROGRAM [ARGS...]: starts it in the scenario's directory. When
# it ends, its status goes to a file and the pane stays open (a shell that
# sleeps), so that the terminal state it left behind can be read. Tones ring
# the terminal's bell (MORVANE_SOUND=bell), never a sound server of the
# machine, unless E2E_SOUND gives another setting.
e2e_start() {
  E2E_PROGRAM=$(realpath -- "$1")
  shift
  [ -x "$E2E_PROGRAM" ] || { echo "FAIL: no program at $E2E_PROGRAM" >&2; exit 1; }
  local quoted=""
  for a in "$E2E_PROGRAM" "$@"; do quoted+=" $(printf '%q' "$a")"; done
  _e2e_tmux new-session -d -x 80 -y 25 -c "$E2E_DIR" \
    -e TERM=tmux-256color -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 \
    -e "MORVANE_PRINTER=$E2E_PRINTER" -e "MORVANE_SOUND=${E2E_SOUND-bell}" \
    "env -u NO_COLOR$quoted; echo \$? > $(printf '%q' "$E2E_DIR/.exit-status"); exec sleep 600" ||
    e2e_fail "tmux did not start"
  _e2e_tmux set -g status off
  _e2e_tmux set -s escape-time 10
  _e2e_tmux set -g remain-on-exit on
  _e2e_tmux set -g default-terminal tmux-256color
}

# The program's process id (empty once it has ended).
e2e_pid() {
  local shell
  shell=$(_e2e_tmux display -p -t 0 '#{pane_pid}' 2>/dev/null) || return 0
  pgrep -P "$shell" -x "$(basename "$E2E_PROGRAM")" | head -1
}

# e2e_keys KEY...: tmux key names or literal text.
e2e_keys() { _e2e_tmux send-keys -t 0 "$@"; }
# e2e_type TEXT: literal characters.
e2e_type() { _e2e_tmux send-keys -t 0 -l "$1"; }
# e2e_hex BYTE...: raw bytes in hex, as a terminal would send them.
e2e_hex() { _e2e_tmux send-keys -t 0 -H "$@"; }

# The screen as text (25 lines of 80 characters, trailing blanks kept).
e2e_capture() { _e2e_tmux capture-pane -p -N -t 0; }
# The screen with colours as SGR sequences.
e2e_capture_colours() { _e2e_tmux capture-pane -p -e -N -t 0; }
# e2e_row N: screen row N (1-25).
e2e_row() { e2e_capture | sed -n "${1}p"; }

# e2e_wait_text TEXT [ROW]: waits until TEXT shows (on ROW if given).
e2e_wait_text() {
  local text=$1 row=${2:-} deadline=$((SECONDS + E2E_TIMEOUT))
  while ((SECONDS <= deadline)); do
    if [ -n "$row" ]; then
      e2e_row "$row" | grep -qF -- "$text" && return 0
    else
      e2e_capture | grep -qF -- "$text" && return 0
    fi
    sleep 0.05
  done
  e2e_fail "\"$text\" did not show${row:+ on row $row}"
}

# e2e_wait_gone TEXT: waits until TEXT is no longer on the screen.
e2e_wait_gone() {
  local text=$1 deadline=$((SECONDS + E2E_TIMEOUT))
  while ((SECONDS <= deadline)); do
    e2e_capture | grep -qF -- "$text" || return 0
    sleep 0.05
  done
  e2e_fail "\"$text\" stayed on the screen"
}

# e2e_wait_exit: waits until the program ends; its status in E2E_STATUS.
e2e_wait_exit() {
  local deadline=$((SECONDS + E2E_TIMEOUT))
  while ((SECONDS <= deadline)); do
    if [ -s "$E2E_DIR/.exit-status" ]; then
      E2E_STATUS=$(cat "$E2E_DIR/.exit-status")
      return 0
    fi
    sleep 0.05
  done
  e2e_fail "the program did not end"
}

# e2e_expect_status N: the program ended with status N.
e2e_expect_status() {
  [ "$E2E_STATUS" = "$1" ] || e2e_fail "exit status $E2E_STATUS, expected $1"
}

# e2e_expect_restored: after the end, the terminal is back in its normal
# state: the normal screen (not the alternate one), the cursor shown, no
# mouse reporting, and the keypad in its normal mode.
e2e_expect_restored() {
  local state
  state=$(_e2e_tmux display -p -t 0 \
    '#{alternate_on} #{cursor_flag} #{mouse_any_flag}#{mouse_button_flag}#{mouse_standard_flag} #{keypad_cursor_flag}')
  [ "$state" = "0 1 000 0" ] ||
    e2e_fail "terminal not restored (alternate cursor mouse keypad: $state)"
}

# e2e_cpu_ticks: CPU time used so far by the program, in clock ticks.
e2e_cpu_ticks() {
  local pid
  pid=$(e2e_pid)
  [ -n "$pid" ] || e2e_fail "the program is not running"
  awk '{print $14 + $15}' "/proc/$pid/stat"
}

# ---- Steps many scenarios share ----

# e2e_past_title: from the title screen, a key, to the desktop.
e2e_past_title() {
  e2e_wait_text "Press any Key." 24
  e2e_keys x
  e2e_wait_text "records in data-base." 11
}

# e2e_end_at_help: at the menu open on HELP, Escape and Y to the end
# question; the program ends with status 0.
e2e_end_at_help() {
  e2e_keys Escape
  e2e_wait_text " Do you wish to end session? (Y/N) " 12
  e2e_keys Y
  e2e_wait_exit
  e2e_expect_status 0
}

# e2e_end_session: the same from the menu open on Create (Left to HELP).
e2e_end_session() {
  e2e_keys Left
  e2e_wait_text "   HELP  "
  e2e_end_at_help
}

# e2e_import_cards PROGRAM CARD...: a new card file in the scenario's
# directory holding the cards, each a CSV line in the order of the header
# below, imported by morvane-cards (which lies beside PROGRAM).
e2e_import_cards() {
  local cards
  cards=$(dirname "$(realpath -- "$1")")/morvane-cards
  shift
  printf '%s\n' 'HEADING1,HEADING2,ADDRESS,CITY,STATE,ZIP,COMMENTS,COMMENTS2,PHONE1,PHONE2' \
    "$@" > "$E2E_DIR/cards.csv"
  (cd "$E2E_DIR" && "$cards" import --format csv --create cards.csv > /dev/null) ||
    e2e_fail "the cards could not be imported"
}

# e2e_expect_cfgport HEX [WHEN]: cfgport.dat holds exactly these bytes.
e2e_expect_cfgport() {
  local got
  got=$(od -An -tx1 "$E2E_DIR/cfgport.dat" | tr -d ' \n')
  [ "$got" = "$1" ] || e2e_fail "cfgport.dat${2:+ $2} holds $got, expected $1"
}

# The screen with colours, the clock's time masked.
e2e_screen() {
  e2e_capture_colours | sed -E 's/[ 0-9][0-9]:[0-9]{2}:[0-9]{2} [AP]M/HH:MM:SS XM/'
}

# e2e_same_screen BEFORE WHAT: within 3 seconds e2e_screen is BEFORE again;
# if not, the difference is shown and "the screen is not as it was WHAT".
e2e_same_screen() {
  local deadline=$((SECONDS + 3)) now
  while :; do
    now=$(e2e_screen)
    [ "$now" = "$1" ] && return 0
    ((SECONDS <= deadline)) || break
    sleep 0.1
  done
  diff <(echo "$1") <(echo "$now") | head -20 >&2
  e2e_fail "the screen is not as it was $2"
}

# e2e_modem N: a pseudo-terminal stands in for the modem on COM N (named to
# the program by MORVANE_COMN); what the program sends it is kept in
# $E2E_DIR/modem.bytes. Without python3 the scenario is skipped.
e2e_modem() {
  command -v python3 > /dev/null || { echo "SKIP: python3 is needed for the modem side"; exit 0; }
  python3 "$E2E_LIB_DIR/modem.py" "$E2E_DIR/modem.path" "$E2E_DIR/modem.bytes" &
  E2E_MODEM_PID=$!
  trap 'kill "$E2E_MODEM_PID" 2>/dev/null; e2e_cleanup' EXIT
  for _ in $(seq 100); do [ -f "$E2E_DIR/modem.path" ] && break; sleep 0.05; done
  [ -f "$E2E_DIR/modem.path" ] || e2e_fail "no pseudo-terminal for the modem"
  export "MORVANE_COM$1=$(cat "$E2E_DIR/modem.path")"
}

# e2e_expect_modem BYTES: once a hang-up ("ATH") has reached the modem, it
# has read exactly BYTES.
e2e_expect_modem() {
  local deadline=$((SECONDS + E2E_TIMEOUT))
  until grep -q "ATH" "$E2E_DIR/modem.bytes" 2> /dev/null; do
    ((SECONDS <= deadline)) || e2e_fail "no hang-up reached the modem"
    sleep 0.05
  done
  [ "$(cat "$E2E_DIR/modem.bytes")" = "$1" ] ||
    e2e_fail "the modem read: $(od -c "$E2E_DIR/modem.bytes")"
}

# e2e_restart PROGRAM [ARGS...]: ends the terminal of the last start and
# starts the program again in the same directory (its files kept).
e2e_restart() {
  _e2e_tmux kill-server >/dev/null 2>&1 || true
  rm -f "$E2E_DIR/.exit-status"
  e2e_start "$@"
}

# The desktop with colours, without its ticking clock (row 20).
e2e_desktop() { e2e_capture_colours | sed '20d'; }

# e2e_open_note NAME TEXT: F8, the pattern as it is, NAME picked from the
# grid; TEXT (from the note) shows.
e2e_open_note() {
  e2e_keys F8
  e2e_wait_text "Now enter file spec."
  e2e_keys Enter
  e2e_wait_text "$1"
  e2e_keys Enter
  e2e_wait_text "$2"
}
