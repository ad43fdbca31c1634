# bash completion for morvane-cards: its commands, the options each command
# takes, the formats after --format, files after --out, --db, import and
# merge, folders after sync, and after --vdirsyncer the pairs of
# vdirsyncer's configuration. Needs nothing but bash itself.

# The pairs named in vdirsyncer's configuration, where vdirsyncer looks for it.
_morvane_cards_pairs() {
  local config=${VDIRSYNCER_CONFIG:-}
  if [[ -z $config ]]; then
    config=$HOME/.vdirsyncer/config
    [[ -r $config ]] || config=${XDG_CONFIG_HOME:-$HOME/.config}/vdirsyncer/config
  fi
  [[ -r $config ]] && sed -nE 's/^[[:space:]]*\[pair[[:space:]]+([^][:space:]]+)[[:space:]]*\].*/\1/p' "$config"
}

_morvane_cards() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  local formats="csv vcard"
  COMPREPLY=()

  # The value of an option.
  case $prev in
    --format)
      mapfile -t COMPREPLY < <(compgen -W "$formats" -- "$cur")
      return 0 ;;
    --out | --db)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return 0 ;;
    --vdirsyncer)
      mapfile -t COMPREPLY < <(compgen -W "$(_morvane_cards_pairs)" -- "$cur")
      return 0 ;;
  esac
  case $cur in
    --format=*)
      mapfile -t COMPREPLY < <(compgen -W "$formats" -- "${cur#--format=}")
      return 0 ;;
    --out=* | --db=*)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "${cur#*=}")
      return 0 ;;
    --vdirsyncer=*)
      mapfile -t COMPREPLY < <(compgen -W "$(_morvane_cards_pairs)" -- "${cur#--vdirsyncer=}")
      return 0 ;;
  esac

  # The command: the first word that is neither an option nor its value.
  local i word command= skip=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if ((skip)); then skip=0; continue; fi
    case $word in
      --format | --out | --db | --vdirsyncer) skip=1 ;;
      -*) ;;
      *) command=$word; break ;;
    esac
  done

  local options
  case $command in
    export) options="--format --out --db" ;;
    import) options="--format --dry-run --create --db" ;;
    count) options="--db" ;;
    sync) options="--db --create --dry-run --allow-empty --vdirsyncer" ;;
    merge) options="--db" ;;
    "")
      if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "--help --version" -- "$cur")
      else
        mapfile -t COMPREPLY < <(compgen -W "export import count sync merge" -- "$cur")
      fi
      return 0 ;;
    *) return 0 ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  elif [[ $command == import || $command == merge ]]; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  elif [[ $command == sync ]]; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -d -- "$cur")
  fi
  return 0
}
complete -F _morvane_cards morvane-cards
