# nskfile --help, nskfile COMMAND --help and nskfile help COMMAND print the
# right usage on standard output; an unknown command or option is one line
# on standard error that names the usage to read.
#
# usage: usage_test.sh NSKFILE
set -euo pipefail
source "$KEYMEND_TEST_LIB"
nskfile=$1
make_scratch
# No node is needed for help, and none may be touched.
export NSK_ROOT=$scratch/no-node

commands=(init volume create info check alter dup remap purge print history undo)

# words | exit status | first line of standard output (0; a final "*" means
# "begins with") or the one line of standard error (1)
cases=(
  "--help|0|usage: nskfile COMMAND [ARGUMENTS]"
  "-h|0|usage: nskfile COMMAND [ARGUMENTS]"
  "help|0|usage: nskfile COMMAND [ARGUMENTS]"
  "create X --type 3 --help|0|usage: nskfile create NAME [--type N] [--code N] [--altfile NAME]..."
  "info -h|0|usage: nskfile info TEMPLATE [--detail] [--json]"
  "help dup|0|usage: nskfile dup FROM TO [--map-names [--map FROM=TO]...]"
  "volume --help|0|usage: nskfile volume add \$VOL ..."
  "check X --json --help|0|usage: nskfile check TEMPLATE [--expect TEMPLATE] [--strict] [--json]"
  "help alter|0|usage: nskfile alter NAME --altfile N:NEWNAME [--altfile N:NEWNAME]..."
)
for command in "${commands[@]}"; do
  cases+=("$command --help|0|usage: nskfile $command*" "help $command|0|usage: nskfile $command*")
done
errors=(
  "|1|nskfile: no command given (try nskfile --help)"
  "frobnicate|1|nskfile: unknown command \"frobnicate\" (try nskfile --help)"
  "--frob|1|nskfile: unknown option \"--frob\" (try nskfile --help)"
  "help frob|1|nskfile: unknown command \"frob\" (try nskfile --help)"
  "create X --frob|1|nskfile create: unknown option --frob (nskfile create --help lists them)"
  "info --frob X|1|nskfile info: unknown option --frob (nskfile info --help lists them)"
  "volume list --all|1|nskfile volume: unknown option --all (nskfile volume --help lists them)"
  "init --node|1|nskfile init: --node needs a value"
  "info|1|nskfile info: give exactly one template, or one file name: info TEMPLATE or info NAME"
  "dup X|1|nskfile dup: give a source and a target: dup FROM TO"
  "alter X|1|nskfile alter: give at least one --altfile N:NEWNAME"
  "alter X --frob|1|nskfile alter: unknown option --frob (nskfile alter --help lists them)"
  "check|2|nskfile check: give exactly one template: check TEMPLATE"
  "check X --frob|2|nskfile check: unknown option --frob (nskfile check --help lists them)"
  "remap|2|nskfile remap: give exactly one template: remap TEMPLATE"
  "remap X|2|nskfile remap: give at least one --map FROM=TO"
  "init X|1|nskfile init: unexpected argument \"X\""
  "volume|1|nskfile volume: say what to do: volume add \$VOL ... or volume list"
  "history A B|1|nskfile history: give at most one template: history [TEMPLATE]"
  "undo|1|nskfile undo: give the run to undo, its number or last: undo ID|last"
)

for row in "${cases[@]}" "${errors[@]}"; do
  IFS='|' read -r words want_status want_line <<<"$row"
  read -ra argv <<<"$words"
  status=0
  "$nskfile" "${argv[@]}" >"$scratch/out" 2>"$scratch/err" || status=$?
  ((status == want_status)) || fail "nskfile $words: exit $status, not $want_status"
  if ((want_status == 0)); then
    [[ ! -s $scratch/err ]] || fail "nskfile $words: wrote to standard error: $(<"$scratch/err")"
    first=$(head -n 1 "$scratch/out")
    if [[ $want_line == *'*' ]]; then
      [[ $first == "${want_line%'*'}"* ]] || fail "nskfile $words: begins \"$first\""
    else
      [[ $first == "$want_line" ]] || fail "nskfile $words: begins \"$first\", not \"$want_line\""
    fi
    while IFS= read -r line; do
      ((${#line} <= 80)) || fail "nskfile $words: a line wider than 80 columns: $line"
    done <"$scratch/out"
  else
    [[ ! -s $scratch/out ]] || fail "nskfile $words: wrote to standard output: $(<"$scratch/out")"
    [[ $(<"$scratch/err") == "$want_line" ]] ||
      fail "nskfile $words: said \"$(<"$scratch/err")\", not \"$want_line\""
  fi
done

# The general usage lists every command.
"$nskfile" --help >"$scratch/out"
for command in "${commands[@]}"; do
  grep -qE "^  $command( |$)" "$scratch/out" || fail "nskfile --help does not list $command"
done
[[ ! -e $NSK_ROOT ]] || fail "asking for help made a node"
echo "usage test passed"
