#!/usr/bin/env bash
# --help and --version of both programs, as a script or a package manager
# would call them: standard input and output not terminals, TERM unset and
# no controlling terminal at all. They answer on standard output with
# status 0, write nothing to standard error and make no file. The desk
# program's own command line starts it, and then it finds no terminal; an
# argument or setting it does not understand is named and stops it.
#   command_line_test.sh BUILD_DIR VERSION
set -u
build=$(realpath -- "$1")
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-cli-XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# run PROGRAM ARGS...: in an empty directory of its own, with no terminal;
# sets status, out and err (the file names of its output).
run() {
  local dir
  dir=$(mktemp -d "$work/run-XXXXXX")
  out=$dir.out
  err=$dir.err
  (cd "$dir" && exec env -u TERM setsid -w "$@" </dev/null >"$out" 2>"$err")
  status=$?
  leftover=$(ls -A "$dir")
}

# case: program | arguments | what the first line of standard output is
while IFS='|' read -r program args first; do
  # shellcheck disable=SC2086
  run "$build/$program" $args
  what="$program $args"
  [ "$status" -eq 0 ] || fail "$what: status $status"
  [ -s "$err" ] && fail "$what: wrote to standard error: $(head -3 "$err")"
  [ -z "$leftover" ] || fail "$what: made files: $leftover"
  [ "$(head -1 "$out")" = "$first" ] || fail "$what: first line \"$(head -1 "$out")\", not \"$first\""
  LC_ALL=C grep -q $'\e' "$out" && fail "$what: a control sequence in its output"
done <<CASES
morvane|--help|Usage: morvane [/B]
morvane|--version|morvane $version
morvane|/B --help|Usage: morvane [/B]
morvane|--version /b|morvane $version
morvane|--version --help|Usage: morvane [/B]
morvane|-h|Usage: morvane [/B]
morvane|/b -h|Usage: morvane [/B]
morvane-cards|--help|Usage:
morvane-cards|-h|Usage:
morvane-cards|--version|morvane-cards $version
CASES

# The usage names the switch, the files and the environment.
run "$build/morvane" --help
for word in /B -h Listings.dat cfgport.dat '*.pad' printer.txt MORVANE_PRINTER MORVANE_COM1 \
            MORVANE_SOUND MORVANE_LABELS MORVANE_MOUSE NO_COLOR TERM; do
  grep -qF -- "$word" "$out" || fail "morvane --help does not name $word"
done

# A version that cannot be written is a failure, not a silent success.
(cd "$work" && env -u TERM setsid -w "$build/morvane" --version </dev/null >/dev/full 2>"$work/full.err")
status=$?
[ "$status" -eq 1 ] || fail "--version into a full device: status $status, not 1"
grep -q "cannot write" "$work/full.err" || fail "--version into a full device: no message"

# -h prints the same usage as --help.
run "$build/morvane" --help
cp "$out" "$work/usage"
run "$build/morvane" -h
cmp -s "$out" "$work/usage" || fail "morvane -h does not print the usage of --help"

# The desk program's own command line: it starts, needs a terminal, says
# so once, naming the program once, and makes no card file.
for args in "" "/B" "/b"; do
  # shellcheck disable=SC2086
  run "$build/morvane" $args
  [ "$status" -eq 2 ] || fail "morvane $args: status $status, not 2 (no terminal)"
  [ "$(cat "$err")" = "morvane: needs a terminal to show its screen: standard input and output are not one, and there is no controlling terminal (/dev/tty: No such device or address)." ] ||
    fail "morvane $args: $(cat "$err")"
  [ "$(grep -oi morvane "$err" | wc -l)" -eq 1 ] || fail "morvane $args: the message names the program more than once"
  [ -s "$out" ] && fail "morvane $args: wrote to standard output"
  [ -z "$leftover" ] || fail "morvane $args: made files: $leftover"
done

# An argument or a setting not understood: one line naming it and what it
# takes, status 2, before any terminal is looked for.
while IFS='|' read -r setting args line; do
  # shellcheck disable=SC2086
  run env $setting "$build/morvane" $args
  what="${setting:+$setting }morvane $args"
  [ "$status" -eq 2 ] || fail "$what: status $status, not 2"
  grep -qxF -- "morvane: $line" "$err" || fail "$what: no line \"$line\" in: $(cat "$err")"
  grep -q "needs a terminal" "$err" && fail "$what: looked for a terminal"
  [ -z "$leftover" ] || fail "$what: made files: $leftover"
done <<CASES
|--helpme|"--helpme" is not an option; the options are /B, -h (--help) and --version.
|--version=2|"--version=2" is not an option; the options are /B, -h (--help) and --version.
|/B /C|"/C" is not an option; the options are /B, -h (--help) and --version.
MORVANE_LABELS=a4||MORVANE_LABELS=a4 is not understood; it takes continuous (the default), letter-30 or a4-21, in any case.
MORVANE_SOUND=loud|/B|MORVANE_SOUND=loud is not understood; it takes server (the default), bell or off, in any case.
MORVANE_MOUSE=maybe||MORVANE_MOUSE=maybe is not understood; it takes on or off (unset: on, except inside GNU screen), in any case.
CASES

# morvane-cards names an unknown option or command with what it takes:
# every option and command of its usage.
run "$build/morvane-cards" --help
mapfile -t cards_options < <(grep -oE -- '--[a-z][a-z-]*' "$out" | sort -u)
mapfile -t cards_commands < <(grep -oE '^ +morvane-cards [a-z]+' "$out" | awk '{print $2}' | sort -u)
run "$build/morvane-cards" --bogus
[ "$status" -eq 2 ] || fail "morvane-cards --bogus: status $status, not 2"
for o in "${cards_options[@]}"; do
  head -1 "$err" | grep -qF -- "$o" || fail "morvane-cards --bogus: the message does not name $o: $(head -1 "$err")"
done
run "$build/morvane-cards" frob
[ "$status" -eq 2 ] || fail "morvane-cards frob: status $status, not 2"
for c in "${cards_commands[@]}"; do
  head -1 "$err" | grep -qw -- "$c" || fail "morvane-cards frob: the message does not name $c: $(head -1 "$err")"
done

# Values in any case are understood: the program goes on to look for its
# terminal.
run env MORVANE_LABELS=A4-21 MORVANE_SOUND=Bell MORVANE_MOUSE=OFF "$build/morvane"
[ "$status" -eq 2 ] && grep -q "needs a terminal" "$err" || fail "settings in capitals: $(cat "$err")"

[ "$failed" -eq 0 ] && echo "PASS"
exit "$failed"
