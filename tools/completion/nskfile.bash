# bash completion for nskfile: the commands, the options of each command and
# the values of --type. Installed as .../bash-completion/completions/nskfile,
# where bash-completion finds it the first time nskfile is completed; it can
# also be sourced by hand. It uses nothing but bash itself.
#
# Guardian file names are not completed: they come from the node, not from
# the host's folders, and need quoting for their "$" and "\". So the words
# that are names (and the values of the other options) complete to nothing,
# rather than to host file names.
#
# The commands and options are nskfile's own (tools/commands.h declares
# them): tests/install/completion_test.sh compares these lists, and which
# options take a value, with `nskfile --help` and `nskfile COMMAND --help`.

_nskfile() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  local commands="init volume create info check alter dup remap purge print history undo help"
  COMPREPLY=()

  if ((COMP_CWORD == 1)); then
    mapfile -t COMPREPLY < <(compgen -W "$commands --help" -- "$cur")
    return 0
  fi

  local command=${COMP_WORDS[1]} options="" i
  case $command in
    init) options="--node --os --defaults" ;;
    create) options="--type --code --altfile --altkey --raw-altlist --owner --secure" ;;
    info) options="--detail --json --referrers" ;;
    history) options="--run --json --forget-before --listonly" ;;
    undo) options="--listonly" ;;
    check) options="--expect --strict --json" ;;
    alter) options="--altfile" ;;
    dup) options="--map-names --map" ;;
    remap) options="--map --listonly --json" ;;
    volume | purge | print) ;;
    help)
      if ((COMP_CWORD == 2)); then
        mapfile -t COMPREPLY < <(compgen -W "${commands% help}" -- "$cur")
      fi
      return 0
      ;;
    *) return 0 ;;
  esac

  # After "--" every word is an argument, never an option.
  for ((i = 2; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && return 0
  done

  case $prev in
    --type)
      mapfile -t COMPREPLY < <(compgen -W "0 1 2 3" -- "$cur")
      return 0
      ;;
    --run)
      mapfile -t COMPREPLY < <(compgen -W "last" -- "$cur")
      return 0
      ;;
    --node | --os | --defaults | --code | --altfile | --altkey | --raw-altlist | --owner | --secure | \
      --forget-before | --map | --expect)
      return 0
      ;;
  esac

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options --help" -- "$cur")
  elif [[ $command == volume ]] && ((COMP_CWORD == 2)); then
    mapfile -t COMPREPLY < <(compgen -W "add list" -- "$cur")
  elif [[ $command == undo ]] && ((COMP_CWORD == 2)); then
    mapfile -t COMPREPLY < <(compgen -W "last" -- "$cur")
  fi
  return 0
}

complete -F _nskfile nskfile
