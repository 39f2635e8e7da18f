# The bash completion of nskfile: commands, each command's options, the
# values of --type, and nothing where a Guardian name or a free value goes.
# The commands it offers are those of nskfile --help, the options and which
# of them take a value those of nskfile COMMAND --help.
#
# usage: completion_test.sh COMPLETION_FILE NSKFILE
set -euo pipefail
source "$KEYMEND_TEST_LIB"
completion=$1 nskfile=$2
make_scratch
export LC_ALL=C  # the order of sort

# complete_line "nskfile info --": what Tab offers at the end of the line,
# sorted, on one line. A line that ends in a blank completes an empty word.
complete_line() {
  bash --norc --noprofile -c '
    source "$1" || exit 1
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$2 COMP_POINT=${#2}
    _nskfile nskfile "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    mapfile -t offered < <(printf "%s\n" "${COMPREPLY[@]}" | sort)
    echo "${offered[*]}"' _ "$completion" "$1"
}

# line | what it offers
cases=(
  "nskfile |--help alter check create dup help history info init print purge remap undo volume"
  "nskfile i|info init"
  "nskfile p|print purge"
  "nskfile c|check create"
  "nskfile a|alter"
  "nskfile --|--help"
  "nskfile help |alter check create dup history info init print purge remap undo volume"
  "nskfile help info |"
  "nskfile volume |add list"
  "nskfile volume a|add"
  "nskfile volume add |"
  "nskfile info --|--detail --help --json --referrers"
  "nskfile info \$DATA.* --j|--json"
  "nskfile create X --t|--type"
  "nskfile create X --type |0 1 2 3"
  "nskfile create X --type 3 --code |"
  "nskfile create X --owner |"
  "nskfile create X --altfile |"
  "nskfile create X --raw-altlist |"
  "nskfile check --|--expect --help --json --strict"
  "nskfile check X --expect |"
  "nskfile alter X --|--altfile --help"
  "nskfile alter X --altfile |"
  "nskfile create X -- --|"
  "nskfile init --|--defaults --help --node --os"
  "nskfile init --node |"
  "nskfile dup --|--help --map --map-names"
  "nskfile dup A B --map-names --map |"
  "nskfile r|remap"
  "nskfile remap X --|--help --json --listonly --map"
  "nskfile remap X --map |"
  "nskfile dup |"
  "nskfile history --|--forget-before --help --json --listonly --run"
  "nskfile history --run |last"
  "nskfile history --forget-before |"
  "nskfile undo |last"
  "nskfile undo last --|--help --listonly"
  "nskfile frob --|"
)
for row in "${cases[@]}"; do
  line=${row%%|*} want=${row#*|}
  have=$(complete_line "$line") || fail "the completion fails on \"$line\""
  [[ $have == "$want" ]] || fail "\"$line\" offers \"$have\", not \"$want\""
done

# The commands and options are declared once, in nskfile; the completion
# offers what its help lists. The commands are those of nskfile --help.
mapfile -t commands < <("$nskfile" --help | sed -n 's/^  \([a-z][a-z]*\)  .*/\1/p')
((${#commands[@]} > 0)) || fail "nskfile --help lists no commands"
listed=$(printf '%s\n' "${commands[@]}" | sort | paste -sd ' ')
have=$(complete_line "nskfile help ")
[[ $have == "$listed" ]] || fail "nskfile help: completion offers \"$have\", --help lists \"$listed\""
want=$(printf '%s\n' "${commands[@]}" help --help | sort | paste -sd ' ')
have=$(complete_line "nskfile ")
[[ $have == "$want" ]] || fail "nskfile: completion offers \"$have\", not \"$want\""

# Each command's options are the option lines of nskfile COMMAND --help. An
# option with a value ("  --type N") takes the next word whatever it looks
# like, so nothing is offered for it; after a flag the options are offered
# again.
for command in "${commands[@]}"; do
  "$nskfile" "$command" --help >"$scratch/help"
  options=$({
    sed -n 's/^  \(--[a-z][a-z-]*\).*/\1/p' "$scratch/help"
    echo --help
  } | sort | paste -sd ' ')
  have=$(complete_line "nskfile $command --")
  [[ $have == "$options" ]] ||
    fail "nskfile $command: completion offers \"$have\", --help lists \"$options\""
  for option in $(sed -n 's/^  \(--[a-z][a-z-]*\) [^ ].*/\1/p' "$scratch/help"); do
    have=$(complete_line "nskfile $command $option --")
    [[ -z $have ]] || fail "nskfile $command $option takes a value, yet \"$have\" is offered"
  done
  for option in $(sed -n 's/^  \(--[a-z][a-z-]*\)\(  .*\)\{0,1\}$/\1/p' "$scratch/help"); do
    have=$(complete_line "nskfile $command $option --")
    [[ $have == "$options" ]] || fail "nskfile $command $option is a flag, yet \"$have\" is offered"
  done
done

# It registers itself for nskfile, and only with bash's own means.
registered=$(bash --norc --noprofile -c 'source "$1" && complete -p nskfile' _ "$completion")
[[ $registered == "complete -F _nskfile nskfile" ]] || fail "it registers \"$registered\""
echo "completion test passed"
