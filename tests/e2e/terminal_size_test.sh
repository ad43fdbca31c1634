#!/usr/bin/env bash
# The terminal around the screen: "/b" (any case) gives the monochrome
# colour set; a terminal made smaller than 80 x 25 shows a notice and, made
# 80 x 25 again, the screen exactly as it was; a larger terminal shows the
# screen centred, mouse reports are taken relative to it, and it is whole
# again at 80 x 25. Then, under TERM=xterm-256color, the mouse in the SGR
# form that terminal sends: press, drag onto an item and release choose
# it; a release outside the menu cancels.
. "$(dirname "$0")/lib.sh"
program=$(realpath -- "$1")

# The screen as text, the clock's time masked.
text() { e2e_capture | sed -E 's/[ 0-9][0-9]:[0-9]{2}:[0-9]{2} [AP]M/HH:MM:SS XM/'; }
resize() { _e2e_tmux resize-window -t 0 -x "$1" -y "$2"; }
# cols FROM COUNT: those character columns of every line (1-based).
cols() { local line; while IFS= read -r line; do printf '%s\n' "${line:$(($1 - 1)):$2}"; done; }
export LC_ALL=C.UTF-8
# notice_says TEXT: the notice, its lines joined, holds TEXT.
notice_says() {
  local deadline=$((SECONDS + E2E_TIMEOUT))
  until e2e_capture | head -4 | sed 's/ *$//' | tr '\n' ' ' | tr -s ' ' | grep -qF -- "$1"; do
    ((SECONDS <= deadline)) || e2e_fail "the notice does not say \"$1\""
    sleep 0.05
  done
}

# ---- "/b": the monochrome set: black on white bar, bright white on black
# highlight, in a colour terminal.
e2e_start "$program" /b
e2e_wait_text "Press any Key." 24
e2e_keys x
e2e_wait_text "Write new record" 3
sleep 0.3
e2e_capture_colours | sed -n 1p | grep -q $'\e\\[30m\e\\[47m   HELP   \e\\[97m\e\\[40m   Create   \e\\[30m\e\\[47m   Look-up' ||
  e2e_fail "the /b bar colours: $(e2e_capture_colours | sed -n 1p | cat -v)"
e2e_capture_colours | sed -n 3p | grep -q $'\e\\[97m\e\\[40m Write new record ' ||
  e2e_fail "the /b item highlight: $(e2e_capture_colours | sed -n 3p | cat -v)"
before=$(e2e_screen)

# ---- Smaller than 80 x 25, one column and then one row short: a notice
# that says what is missing.
resize 79 25
e2e_wait_text "Morvane needs a terminal of at least 80 x 25; this one is 79 x 25." 1
notice_says "Make it 1 column wider, or press q to end."
resize 80 24
e2e_wait_text "Morvane needs a terminal of at least 80 x 25; this one is 80 x 24." 1
notice_says "Make it 1 row taller, or press q to end."
resize 70 20
notice_says "Make it 10 columns wider and 5 rows taller, or press q to end."
resize 80 25
e2e_wait_text "Write new record" 3
e2e_same_screen "$before" "after the terminal was made smaller and 80 x 25 again"

# ---- Larger: 100 x 30 shows the 80 x 25 screen two rows down and ten
# columns in; the cells around it are blank.
resize 100 30
deadline=$((SECONDS + E2E_TIMEOUT))
until [ "$(e2e_capture | sed -n 3p | cols 11 80)" = "$(echo "$before" | sed 's/\x1b\[[0-9;]*m//g' | sed -n 1p)" ]; do
  ((SECONDS <= deadline)) || e2e_fail "the screen is not centred at 100 x 30"
  sleep 0.1
done
[ "$(text | sed -n '3,27p' | cols 11 80)" = "$(echo "$before" | sed 's/\x1b\[[0-9;]*m//g')" ] ||
  e2e_fail "the centred screen differs from the 80 x 25 one"
[ -z "$(text | sed -n '1,2p;28,30p' | tr -d ' ')" ] || e2e_fail "rows around the screen are not blank"
[ -z "$(text | sed -n '3,27p' | cols 1 10 | tr -d ' \n')$(text | sed -n '3,27p' | cols 91 10 | tr -d ' \n')" ] ||
  e2e_fail "columns beside the screen are not blank"

# A mouse press on "Utilities" (screen row 1, column 63) where the larger
# terminal shows it, a drag onto "Calendar" (row 4) and a release: the
# calendar opens, inside the centred screen.
mouse() {  # KIND ROW COLUMN, terminal cells, X10 form (TERM=tmux-256color)
  local code
  case $1 in press) code=32 ;; drag) code=64 ;; release) code=35 ;; esac
  e2e_hex 1b 5b 4d "$(printf %x "$code")" "$(printf %x $((32 + $3)))" "$(printf %x $((32 + $2)))"
  sleep 0.2
}
mouse press 3 73
e2e_wait_text "Configure Modem Port"
mouse drag 6 85
mouse release 6 85
e2e_wait_text " Su Mo Tu We Th Fr Sa"
e2e_capture | grep -n " Su Mo Tu We Th Fr Sa" | grep -q '^8:' || e2e_fail "the calendar is not inside the centred screen"
e2e_keys Escape
e2e_wait_gone " Su Mo Tu We Th Fr Sa"

# Back to 80 x 25: the whole screen again, in its place.
resize 80 25
e2e_wait_text "Write new record" 3
e2e_wait_text "records in data-base." 11
[ "$(e2e_row 25)" = "╘$(printf '═%.0s' $(seq 78))╛" ] || e2e_fail "bottom row at 80 x 25: $(e2e_row 25)"

e2e_end_session
e2e_expect_restored

# ---- At the notice q ends the program with status 0, and Ctrl+C with 130
# (as an interrupt), the terminal put back either way; other keys are not
# acted on.
for key in q C-c; do
  e2e_fresh
  e2e_start "$program"
  e2e_past_title
  resize 80 24
  notice_says "or press q to end."
  e2e_keys x Enter
  sleep 0.3
  [ -n "$(e2e_pid)" ] || e2e_fail "a key other than q ended the program at the notice"
  e2e_keys "$key"
  e2e_wait_exit
  case $key in q) e2e_expect_status 0 ;; C-c) e2e_expect_status 130 ;; esac
  e2e_expect_restored
done

# ---- The mouse under TERM=xterm-256color: SGR reports (ESC [ < b ; x ; y,
# M for a press or motion, m for a release).
e2e_fresh
cat > "$E2E_DIR/morvane" <<SH
#!/bin/sh
TERM=xterm-256color exec $(printf '%q' "$program") "\$@"
SH
chmod +x "$E2E_DIR/morvane"
sgr() {  # KIND ROW COLUMN
  local b end=M
  case $1 in press) b=0 ;; drag) b=32 ;; release) b=0 end=m ;; esac
  e2e_type $'\e'"[<$b;$3;$2$end"
  sleep 0.2
}
e2e_start "$E2E_DIR/morvane"
e2e_wait_text "Press any Key." 24
e2e_keys x
e2e_wait_text "Write new record" 3

# Press on "Look-up", drag down its items onto "CITY" and release there.
sgr press 1 30
e2e_wait_text "STREET ADDRESS" 5
sgr drag 4 38
sgr drag 6 38
e2e_capture_colours | sed -n 6p | grep -q $'\e\\[44m CITY  ' || e2e_fail "the drag did not highlight CITY"
sgr release 6 38
e2e_wait_text " Which City? " 12
e2e_keys Enter
e2e_wait_text "records in data-base." 11

# Press on "Mailing", drag onto the desktop and release: nothing is chosen.
sgr press 1 52
e2e_wait_text "Street Address" 5
sgr drag 20 40
sgr release 20 40
e2e_wait_gone "Street Address"
sleep 0.3
e2e_wait_text "records in data-base." 11
e2e_capture | grep -q "Be sure labels" && e2e_fail "a release outside chose Mailing"

e2e_keys Escape
e2e_wait_text " Do you wish to end session? (Y/N) " 12
e2e_keys Y
e2e_wait_exit
e2e_expect_status 0
echo "PASS: terminal size and mouse forms"
