#!/usr/bin/env bash
# --help and --version of both programs, as a script or a package manager
# would call them: standard input and output not terminals, TERM unset and
# no controlling terminal at all. They answer on standard output with
# status 0, write nothing to standard error and make no file. Any other
# command line still starts the desk program, which then finds no terminal.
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
morvane-cards|--help|Usage:
morvane-cards|-h|Usage:
morvane-cards|--version|morvane-cards $version
CASES

# The usage names the switch, the files and the environment.
run "$build/morvane" --help
for word in /B Listings.dat cfgport.dat '*.pad' printer.txt MORVANE_PRINTER MORVANE_COM1 \
            MORVANE_SOUND MORVANE_LABELS NO_COLOR TERM; do
  grep -qF -- "$word" "$out" || fail "morvane --help does not name $word"
done

# A version that cannot be written is a failure, not a silent success.
(cd "$work" && env -u TERM setsid -w "$build/morvane" --version </dev/null >/dev/full 2>"$work/full.err")
status=$?
[ "$status" -eq 1 ] || fail "--version into a full device: status $status, not 1"
grep -q "cannot write" "$work/full.err" || fail "--version into a full device: no message"

# Any other command line is the desk program's own: it starts, needs a
# terminal, says so and makes no card file.
for args in "" "/B" "--helpme" "-h" "--version=2"; do
  # shellcheck disable=SC2086
  run "$build/morvane" $args
  [ "$status" -eq 2 ] || fail "morvane $args: status $status, not 2 (no terminal)"
  grep -q "needs a terminal" "$err" || fail "morvane $args: $(cat "$err")"
  [ -s "$out" ] && fail "morvane $args: wrote to standard output"
  [ -z "$leftover" ] || fail "morvane $args: made files: $leftover"
done

[ "$failed" -eq 0 ] && echo "PASS"
exit "$failed"
