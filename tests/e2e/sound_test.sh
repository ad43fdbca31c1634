#!/usr/bin/env bash
# Tones heard through a real sound server: a PulseAudio server of the
# test's own (a null sink, on a private socket) takes the program's sound,
# and a recording of the sink's monitor is measured. The calculator's error
# sound, an entry above 10 000 000 000, sounds as two notes: D sharp (311
# Hz) then B (247 Hz), each seven eighths of a sixteenth (0.109 s) with the
# last eighth silent; played again a moment later it sounds the same. With
# MORVANE_SOUND=off the same entry is silent. A server that goes away and
# comes back is found again.
. "$(dirname "$0")/lib.sh"

for tool in pulseaudio parec pactl python3; do
  command -v "$tool" > /dev/null ||
    { echo "FAIL: $tool is needed (script/bootstrap installs it)" >&2; exit 1; }
done

SOUND_DIR=$(mktemp -d "${TMPDIR:-/tmp}/morvane-sound-XXXXXX")
SERVER_PID=
RECORDER_PID=
sound_cleanup() {
  [ -n "$RECORDER_PID" ] && kill "$RECORDER_PID" 2> /dev/null
  server_stop
  e2e_cleanup
  rm -rf "$SOUND_DIR"
}
trap sound_cleanup EXIT

# The server: its own runtime and home directories, a null sink "out".
mkdir -m 700 "$SOUND_DIR/run" "$SOUND_DIR/home"
printf '%s\n' 'load-module module-null-sink sink_name=out' 'set-default-sink out' \
  'load-module module-native-protocol-unix' > "$SOUND_DIR/null.pa"
export PULSE_SERVER="unix:$SOUND_DIR/run/native"

server_start() {
  XDG_RUNTIME_DIR="$SOUND_DIR/run" PULSE_RUNTIME_PATH="$SOUND_DIR/run" HOME="$SOUND_DIR/home" \
    pulseaudio -n -F "$SOUND_DIR/null.pa" --exit-idle-time=-1 --daemonize=no \
    > "$SOUND_DIR/server.log" 2>&1 &
  SERVER_PID=$!
  for _ in $(seq 100); do pactl info > /dev/null 2>&1 && return 0; sleep 0.05; done
  echo "FAIL: the test's sound server did not start:" >&2
  cat "$SOUND_DIR/server.log" >&2
  exit 1
}
server_stop() {
  [ -n "$SERVER_PID" ] || return 0
  kill "$SERVER_PID" 2> /dev/null
  wait "$SERVER_PID" 2> /dev/null
  SERVER_PID=
}

# record_start NAME: records the sink's monitor into $SOUND_DIR/NAME.raw,
# once samples flow (a null sink that has just started hands out its
# first samples only after a block of about two seconds).
record_start() {
  parec -d out.monitor --format=s16le --rate=16000 --channels=1 --latency-msec=20 \
    > "$SOUND_DIR/$1.raw" 2> "$SOUND_DIR/$1.log" &
  RECORDER_PID=$!
  for _ in $(seq 100); do
    [ -s "$SOUND_DIR/$1.raw" ] && return 0
    sleep 0.05
  done
  e2e_fail "the recorder did not start: $(cat "$SOUND_DIR/$1.log")"
}
# record_stop NAME: ends the recording; the tones in it, one line each
# (start s, length s, Hz), in $HEARD.
record_stop() {
  kill "$RECORDER_PID"
  wait "$RECORDER_PID" 2> /dev/null
  RECORDER_PID=
  [ -s "$SOUND_DIR/$1.raw" ] || e2e_fail "nothing was recorded ($1)"
  HEARD=$(python3 "$E2E_LIB_DIR/tone_bursts.py" "$SOUND_DIR/$1.raw" 16000)
  echo "tones heard ($1; start s, length s, Hz):"
  echo "${HEARD:-  none}"
}

# expect_error_sounds N: $HEARD is the error sound N times.
expect_error_sounds() {
  python3 - "$1" "$HEARD" << 'PY' || e2e_fail "the error sound was not heard as it should be"
import sys
times, tones = int(sys.argv[1]), [tuple(map(float, l.split())) for l in sys.argv[2].splitlines()]
ok = True
def check(what, value, low, high):
    global ok
    if not low <= value <= high:
        print(f"{what}: {value:.4f}, expected {low} to {high}", file=sys.stderr)
        ok = False
if len(tones) != 2 * times:
    print(f"{len(tones)} tones heard, expected {2 * times}", file=sys.stderr)
    sys.exit(1)
for i, ((start, length, hertz), want) in enumerate(zip(tones, [311.1, 246.9] * times)):
    check(f"tone {i + 1} pitch", hertz, want * 0.97, want * 1.03)
    check(f"tone {i + 1} length", length, 0.100, 0.118)
for first in range(0, 2 * times, 2):
    (s1, l1, _), (s2, _, _) = tones[first], tones[first + 1]
    check(f"silence after tone {first + 1}", s2 - (s1 + l1), 0.008, 0.030)
    check(f"tone {first + 2} after tone {first + 1}", s2 - s1, 0.115, 0.135)
sys.exit(0 if ok else 1)
PY
}

# open_calculator_with_too_large_entry: from the title screen, F5 and an
# entry above the limit, not yet finished.
open_calculator_with_too_large_entry() {
  e2e_past_title
  e2e_keys F5
  e2e_wait_text "╡ Calculator ╞" 5
  e2e_type "20000000000"
  e2e_wait_text "20000000000" 7
}
# error_sound: "+" on that entry: the error sound, and the entry stays open
# with its text; no message shows.
error_sound() {
  e2e_type "+"
  sleep 0.8
  e2e_wait_text "20000000000" 7
  e2e_row 8 | grep -qF "+" && e2e_fail "the entry above the limit was taken"
  if e2e_capture | grep -qiE "pulse|cookie|^W: |^E: "; then e2e_fail "a message on the screen"; fi
}
# leave_calculator_and_end: the entry made 0 (Escape leaves only within
# the limit), Escape, and the end of the session.
leave_calculator_and_end() {
  e2e_keys Home
  e2e_type "0"
  e2e_wait_text "00000000000" 7
  e2e_keys Escape
  e2e_wait_gone "╡ Calculator ╞"
  e2e_end_session
}

server_start

# ---- tones at their pitch, twice ----
E2E_SOUND=""
record_start server
e2e_start "$1"
open_calculator_with_too_large_entry
error_sound
error_sound
record_stop server
leave_calculator_and_end
expect_error_sounds 2

# ---- MORVANE_SOUND=off: silent ----
e2e_fresh
E2E_SOUND=off
record_start off
e2e_start "$1"
open_calculator_with_too_large_entry
error_sound
record_stop off
leave_calculator_and_end
[ -z "$HEARD" ] || e2e_fail "MORVANE_SOUND=off, yet tones were heard"

# ---- the server goes and comes back ----
# The first tune after it has gone rings the bell, all of it, and, ten
# seconds after the last attempt to connect, starts a new one; the next
# tune is heard.
e2e_fresh
E2E_SOUND=""
started=$SECONDS
e2e_start "$1"
open_calculator_with_too_large_entry
server_stop
server_start
record_start back
while ((SECONDS - started < 11)); do sleep 0.2; done
error_sound
error_sound
record_stop back
leave_calculator_and_end
expect_error_sounds 1

echo "PASS"
