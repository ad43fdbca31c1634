#!/usr/bin/env bash
# Tones heard through a real sound server: a PulseAudio server of the
# test's own (a null sink, on a private socket) takes the program's sound,
# and a recording of the sink's monitor is measured. The calculator's error
# sound, an entry above 10 000 000 000, sounds as two notes: D sharp (311
# Hz) then B (247 Hz), each seven eighths of a sixteenth (0.109 s) with the
# last eighth silent; played again a moment later it sounds the same. With
# MORVANE_SOUND=off the same entry is silent.
. "$(dirname "$0")/lib.sh"

for tool in pulseaudio parec pactl; do
  command -v "$tool" > /dev/null ||
    { echo "FAIL: $tool is needed (script/bootstrap installs pulseaudio and pulseaudio-utils)" >&2; exit 1; }
done

SOUND_DIR=$(mktemp -d "${TMPDIR:-/tmp}/morvane-sound-XXXXXX")
SERVER_PID=
RECORDER_PID=
sound_cleanup() {
  [ -n "$RECORDER_PID" ] && kill "$RECORDER_PID" 2> /dev/null
  if [ -n "$SERVER_PID" ]; then
    kill "$SERVER_PID" 2> /dev/null
    wait "$SERVER_PID" 2> /dev/null
  fi
  e2e_cleanup
  [ -n "${KEEP_SOUND:-}" ] || rm -rf "$SOUND_DIR"
}
trap sound_cleanup EXIT

# The server: its own runtime and home directories, a null sink "out".
mkdir -m 700 "$SOUND_DIR/run" "$SOUND_DIR/home"
printf '%s\n' 'load-module module-null-sink sink_name=out' 'set-default-sink out' \
  'load-module module-native-protocol-unix' > "$SOUND_DIR/null.pa"
XDG_RUNTIME_DIR="$SOUND_DIR/run" PULSE_RUNTIME_PATH="$SOUND_DIR/run" HOME="$SOUND_DIR/home" \
  pulseaudio -n -F "$SOUND_DIR/null.pa" --exit-idle-time=-1 --daemonize=no \
  > "$SOUND_DIR/server.log" 2>&1 &
SERVER_PID=$!
export PULSE_SERVER="unix:$SOUND_DIR/run/native"
for _ in $(seq 100); do pactl info > /dev/null 2>&1 && break; sleep 0.05; done
pactl info > /dev/null 2>&1 ||
  { echo "FAIL: the test's sound server did not start:" >&2; cat "$SOUND_DIR/server.log" >&2; exit 1; }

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
record_stop() {
  kill "$RECORDER_PID"
  wait "$RECORDER_PID" 2> /dev/null
  RECORDER_PID=
}

# error_sound_twice: the calculator, an entry too large and "+" twice (the
# entry stays open with its text), then Escape back to the desktop.
error_sound_twice() {
  e2e_past_title
  e2e_keys F5
  e2e_wait_text "╡ Calculator ╞" 5
  e2e_type "20000000000"
  e2e_wait_text "20000000000" 7
  e2e_type "+"
  sleep 0.8
  e2e_type "+"
  sleep 0.8
  e2e_wait_text "20000000000" 7
  e2e_row 8 | grep -qF "+" && e2e_fail "the entry above the limit was taken"
  if e2e_capture | grep -qiE "pulse|cookie|^W: |^E: "; then e2e_fail "a message on the screen"; fi
  # Escape leaves only once the entry is within the limit again.
  e2e_keys Home
  e2e_type "0"
  e2e_wait_text "00000000000" 7
  e2e_keys Escape
  e2e_wait_gone "╡ Calculator ╞"
}

# ---- the server's speaker ----
E2E_SOUND=""
record_start server
e2e_start "$1"
error_sound_twice
record_stop
e2e_end_session

heard=$(python3 "$E2E_LIB_DIR/tone_bursts.py" "$SOUND_DIR/server.raw" 16000)
echo "tones heard (start s, length s, Hz):"
echo "$heard"
python3 - "$heard" << 'PY' || e2e_fail "the error sound was not heard as it should be"
import sys
tones = [tuple(map(float, l.split())) for l in sys.argv[1].splitlines() if l.strip()]
ok = True
def check(what, value, low, high):
    global ok
    if not low <= value <= high:
        print(f"{what}: {value:.4f}, expected {low} to {high}", file=sys.stderr)
        ok = False
if len(tones) != 4:
    print(f"{len(tones)} tones heard, expected 4 (two notes, twice)", file=sys.stderr)
    sys.exit(1)
for i, ((start, length, hertz), want) in enumerate(zip(tones, [311.1, 246.9] * 2)):
    check(f"tone {i + 1} pitch", hertz, want * 0.97, want * 1.03)
    check(f"tone {i + 1} length", length, 0.100, 0.118)
for first in (0, 2):
    (s1, l1, _), (s2, _, _) = tones[first], tones[first + 1]
    check(f"silence after tone {first + 1}", s2 - (s1 + l1), 0.008, 0.030)
    check(f"tone {first + 2} after tone {first + 1}", s2 - s1, 0.115, 0.135)
sys.exit(0 if ok else 1)
PY

# ---- MORVANE_SOUND=off: silent ----
e2e_fresh
E2E_SOUND=off
record_start off
e2e_start "$1"
error_sound_twice
record_stop
e2e_end_session
heard=$(python3 "$E2E_LIB_DIR/tone_bursts.py" "$SOUND_DIR/off.raw" 16000)
[ -z "$heard" ] || e2e_fail "MORVANE_SOUND=off, yet tones were heard: $heard"
[ -s "$SOUND_DIR/off.raw" ] || e2e_fail "nothing was recorded with MORVANE_SOUND=off"

echo "PASS"
