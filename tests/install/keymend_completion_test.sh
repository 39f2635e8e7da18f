# The bash completion of keymend: the launcher's options and the help
# request as the first word, /OUT, LISTONLY after the second comma, and
# nothing where a Guardian name goes.
#
# usage: keymend_completion_test.sh COMPLETION_FILE
set -euo pipefail
source "$KEYMEND_TEST_LIB"
completion=$1
export LC_ALL=C  # the order of sort

# complete_line "keymend -": what Tab offers at the end of the line, sorted,
# on one line. A line that ends in a blank completes an empty word; a word
# that opens a quote reaches the function without it, as bash hands it over.
complete_line() {
  bash --norc --noprofile -c '
    source "$1" || exit 1
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$2 COMP_POINT=${#2}
    word=${COMP_WORDS[COMP_CWORD]}
    _keymend keymend "${word#"$3"}" "${COMP_WORDS[COMP_CWORD - 1]}"
    mapfile -t offered < <(printf "%s\n" "${COMPREPLY[@]}" | sort)
    echo "${offered[*]}"' _ "$completion" "$1" "'"
}

# line | what it offers
cases=(
  "keymend -|--help --version -HELP"
  "keymend --|--help --version"
  "keymend --v|--version"
  "keymend /|/OUT"
  "keymend /OUT |"
  "keymend /OUT LOG/ -|--help --version -HELP"
  "keymend |"
  "keymend \$NEW.SALES.* -|"
  "keymend '\$NEW.SALES.*,\$NEW.SALES,|\$NEW.SALES.*,\$NEW.SALES,LISTONLY"
  "keymend '\$NEW.SALES.*,\$NEW.SALES,l|\$NEW.SALES.*,\$NEW.SALES,LISTONLY"
  "keymend '\$NEW.SALES.*,,LIST|\$NEW.SALES.*,,LISTONLY"
  "keymend '\$NEW.SALES.*,\$NEW.SALES,X|"
  "keymend '\$NEW.SALES.*,\$NEW.SALES|"
  "keymend '\$NEW.SALES.*,\$NEW.SALES,LISTONLY,|"
)
for row in "${cases[@]}"; do
  line=${row%%|*} want=${row#*|}
  have=$(complete_line "$line") || fail "the completion fails on \"$line\""
  [[ $have == "$want" ]] || fail "\"$line\" offers \"$have\", not \"$want\""
done

registered=$(bash --norc --noprofile -c 'source "$1" && complete -p keymend' _ "$completion")
[[ $registered == "complete -F _keymend keymend" ]] || fail "it registers \"$registered\""
echo "keymend completion test passed"
