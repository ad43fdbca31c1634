#!/usr/bin/env bash
# The bash completion of morvane-cards: loaded into a plain bash (without
# the bash-completion package), it completes the commands, after each
# command the options its usage line names, the formats after --format,
# and file and folder names where the command reads one. The commands and
# options are taken from morvane-cards --help, so a new one that the
# completion does not offer fails here.
#   completion_test.sh SOURCE_DIR BUILD_DIR
set -u
source_dir=$(realpath -- "$1")
build=$(realpath -- "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-completion-XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# shellcheck source=/dev/null
source "$source_dir/completion/morvane-cards.bash" || fail "the completion file does not load"
complete -p morvane-cards >/dev/null 2>&1 || fail "the completion file registers nothing for morvane-cards"

# offered LINE: what Tab offers at the end of the command line LINE (a
# trailing blank starts a new word), one per line, sorted.
offered() {
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$1
  COMP_POINT=${#1}
  COMPREPLY=()
  _morvane_cards morvane-cards "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# offers LINE WORD...: each word is among what LINE offers.
offers() {
  local line=$1 word got
  shift
  got=$(offered "$line")
  for word in "$@"; do
    grep -qxF -- "$word" <<<"$got" || fail "\"$line<Tab>\" does not offer $word (offers: $(tr '\n' ' ' <<<"$got"))"
  done
}

usage=$("$build/morvane-cards" --help)
mapfile -t commands < <(grep -oE '^ +morvane-cards [a-z]+' <<<"$usage" | awk '{print $2}' | sort -u)
[ "${#commands[@]}" -ge 4 ] || fail "morvane-cards --help names only the commands: ${commands[*]}"

offers "morvane-cards " "${commands[@]}"
offers "morvane-cards --" --help --version
offers "morvane-cards --db cards.dat " "${commands[@]}"
for command in "${commands[@]}"; do
  mapfile -t options < <(grep -E "^ +morvane-cards $command " <<<"$usage" | grep -oE -- '--[a-z][a-z-]*' | sort -u)
  offers "morvane-cards $command --" "${options[@]}"
  # An option already typed in part.
  [ "${#options[@]}" -gt 0 ] && offers "morvane-cards $command ${options[0]:0:4}" "${options[0]}"
done
[ "$(offered "morvane-cards exp")" = export ] || fail "\"exp<Tab>\" offers: $(offered "morvane-cards exp")"

# The formats --help names, after --format and --format=.
mapfile -t formats < <(grep -oE -- '--format [a-z|]+' <<<"$usage" | head -1 | cut -d' ' -f2 | tr '|' '\n')
[ "${#formats[@]}" -ge 2 ] || fail "morvane-cards --help names only the formats: ${formats[*]}"
offers "morvane-cards export --format " "${formats[@]}"
offers "morvane-cards import --format=" "${formats[@]}"
[ "$(offered "morvane-cards export --format v")" = vcard ] ||
  fail "\"--format v<Tab>\" offers: $(offered "morvane-cards export --format v")"

# File names after --out, --db and import; only folders after sync.
mkdir "$work/cards-folder"
touch "$work/cards-file.vcf"
cd "$work" || exit 1
offers "morvane-cards export --format csv --out car" cards-file.vcf cards-folder
offers "morvane-cards count --db car" cards-file.vcf
offers "morvane-cards import --format vcard car" cards-file.vcf
[ "$(offered "morvane-cards sync car")" = cards-folder ] ||
  fail "\"sync car<Tab>\" offers: $(offered "morvane-cards sync car")"

# The pairs of vdirsyncer's configuration after --vdirsyncer.
printf '[general]\nstatus_path = "x"\n[pair phone]\na = "l"\n[storage l]\n[pair book_2]\n' > "$work/vdirsyncer.conf"
export VDIRSYNCER_CONFIG=$work/vdirsyncer.conf
[ "$(offered "morvane-cards sync cards-folder --vdirsyncer " | tr '\n' ' ')" = "book_2 phone " ] ||
  fail "\"--vdirsyncer <Tab>\" offers: $(offered "morvane-cards sync cards-folder --vdirsyncer ")"
[ "$(offered "morvane-cards sync --vdirsyncer p")" = phone ] ||
  fail "\"--vdirsyncer p<Tab>\" offers: $(offered "morvane-cards sync --vdirsyncer p")"

[ "$failed" -eq 0 ] && echo "PASS"
exit "$failed"
