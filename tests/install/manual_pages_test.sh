#!/usr/bin/env bash
# The two manual pages render with man(1) without a warning, have the
# usual sections, and document what the programs' own --help names: every
# key and file of the desk program, every environment setting, and every
# command and option of morvane-cards.
#   manual_pages_test.sh SOURCE_DIR BUILD_DIR
set -u
source_dir=$(realpath -- "$1")
build=$(realpath -- "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-man-XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# render PAGE: the page as man shows it on an 80-column terminal, into
# $work/PAGE.txt; any warning of the formatter fails the test.
render() {
  local page=$1
  MANROFFSEQ='' MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$source_dir/man/$page" \
    >"$work/$page.txt" 2>"$work/$page.err"
  local status=$?
  [ "$status" -eq 0 ] || fail "$page: man ended with status $status"
  [ -s "$work/$page.err" ] && fail "$page: warnings: $(head -5 "$work/$page.err")"
  [ -s "$work/$page.txt" ] || fail "$page: rendered nothing"
}

# section PAGE NAME: the text of one section of a rendered page.
section() {
  awk -v name="$2" '/^[A-Z]/ { on = ($0 == name); next } on' "$work/$1.txt"
}

# has PAGE SECTION WORD...: each word appears in that section.
has() {
  local page=$1 name=$2 word
  shift 2
  local text
  text=$(section "$page" "$name")
  [ -n "$text" ] || { fail "$page: no section $name"; return; }
  for word in "$@"; do
    grep -qF -- "$word" <<<"$text" || fail "$page: $name does not mention $word"
  done
}

render morvane.1
render morvane-cards.1

for s in NAME SYNOPSIS DESCRIPTION FILES ENVIRONMENT "EXIT STATUS" EXAMPLES "SEE ALSO"; do
  has morvane.1 "$s"
done
for s in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES "SEE ALSO"; do
  has morvane-cards.1 "$s"
done

has morvane.1 NAME "morvane - "
has morvane.1 DESCRIPTION HELP Create Look-up Browse Mailing Utilities Exit \
  F1 F3 F4 F5 F6 F8 F9 F10 Escape
has morvane.1 FILES Listings.dat cfgport.dat '*.pad' printer.txt
has morvane.1 "SEE ALSO" "morvane-cards(1)"
has morvane-cards.1 NAME "morvane-cards - "

# Whatever --help names, the pages document.
mapfile -t settings < <("$build/morvane" --help | grep -oE '\b(MORVANE_[A-Z0-9]+|NO_COLOR|TERM)\b' | sort -u)
[ "${#settings[@]}" -ge 6 ] || fail "morvane --help names only: ${settings[*]}"
has morvane.1 ENVIRONMENT "${settings[@]}"
has morvane.1 OPTIONS /B --help --version

usage=$("$build/morvane-cards" --help)
mapfile -t commands < <(grep -oE '^ +morvane-cards [a-z]+' <<<"$usage" | awk '{print $2}' | sort -u)
mapfile -t options < <(grep -oE -- '--[a-z][a-z-]*' <<<"$usage" | sort -u)
[ "${#commands[@]}" -ge 3 ] || fail "morvane-cards --help names only the commands: ${commands[*]}"
has morvane-cards.1 SYNOPSIS "${commands[@]}" "${options[@]}"
has morvane-cards.1 DESCRIPTION "${commands[@]}" "${options[@]}" sync --allow-empty

[ "$failed" -eq 0 ] && echo "PASS"
exit "$failed"
