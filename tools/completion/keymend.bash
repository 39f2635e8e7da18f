# bash completion for keymend. Installed as .../bash-completion/completions/
# keymend, where bash-completion finds it the first time keymend is
# completed; it can also be sourced by hand. It uses nothing but bash.
#
# What it completes: the launcher's options and the program's help request
# as the first word, the /OUT of an output file, and the LISTONLY keyword
# after the second comma of the parameter string. Templates and locations
# are Guardian names on the node, not host files, so they complete to
# nothing rather than to the names of the current folder.
# tests/install/completion_test.sh checks it with the nskfile completion.

_keymend() {
  # The word as bash hands it over: inside quotes, without the quote.
  local cur=$2 first=1 i
  COMPREPLY=()

  # "/OUT name/" comes first and does not count as the parameter string.
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      /OUT | /out) ;;
      */) ;;
      *) first=0 ;;
    esac
  done
  [[ ${COMP_WORDS[COMP_CWORD - 1]} == /[Oo][Uu][Tt] ]] && return 0

  if ((first)) && [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "--help --version -HELP" -- "$cur")
  elif ((first)) && [[ $cur == /* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "/OUT" -- "$cur")
  elif [[ $cur == *,*,* ]]; then
    # template,default,KEYWORD: the keyword is LISTONLY, in any case.
    local head=${cur%,*} keyword=${cur##*,}
    if [[ $head != *,*,* && LISTONLY == "${keyword^^}"* ]]; then
      COMPREPLY=("$head,LISTONLY")
    fi
  fi
  return 0
}

complete -F _keymend keymend
