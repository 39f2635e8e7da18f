#!/usr/bin/env bash
# KEYMEND at scale, side by side with the baseline (bench/baseline.cc: the
# least work the node's storage allows for the same job), in one run:
#
#   scripts/perf.sh [--sizes "16000 80000 100000 1000000"] [--repeat 3] [--out docs/PERFORMANCE.md]
#                   [--strace-size N]
#
# For each size N a node is generated (bench/make_node.cc: about 10% head
# files, every one of them naming its alternate-key files at $OLD.KEYS) and
# copied three times, one copy for each program: KEYMEND, the baseline, and
# the baseline with --journal, which also records each label change as the
# platform's journal does. Beside them, in the two cases that only read,
# the storage's limit: one SQL statement that streams the same rows (name,
# file type, label) in order into the sqlite3 shell, output to /dev/null.
# Each repetition starts from fresh copies, synced
# to the disk, and measures, for the three programs one after the other
# (the two baselines take turns at going first):
#   listonly  '$V*.*.*,$NEW.KEYS,LISTONLY' on the restored node
#   change    '$V*.*.*,$NEW.KEYS': every head file is written back
#   ok        the same again: every line says OK, nothing is written
# Beside LISTONLY, on the same copy, nskfile's two commands that read every
# head file: `check '$V*.*.*'` and `remap '$V*.*.*' --map
# '$OLD.KEYS.*=$NEW.KEYS.*' --listonly`, output to /dev/null. Beside the
# change case, on a fourth copy, the same KEYMEND built without the index
# of who names a file (bench/CMakeLists.txt: keymend_without_referrers),
# which must leave the same labels and journal.
# Wall time, peak RSS and processor time come from bench/measure.cc; the
# median of the repetitions is reported. The programs' report lines must agree byte
# for byte (KEYMEND's banner aside), and so must the labels they leave, and
# the journal entries of KEYMEND and of the baseline with the journal
# (file, before, after, in order, one run each), or the run fails. The
# catalog's size before and after the change case gives the journal's
# growth per change. At the largest size (or --strace-size N; 0 for none),
# strace -c counts KEYMEND's system calls per file in LISTONLY. Then the matching benchmark
# runs, and scripts/perf_report.py makes the report from the saved tables
# (build/perf/perf-*.tsv): tables and a plot (docs/performance.svg) replace
# the measured part of --out; the notes around it are kept. The tables stay
# in build/perf, so the report can be made again without measuring.
#
# Takes a while at 1,000,000 files (the change case commits 100,000
# transactions per program and repetition): run it by hand, not in CI.
# Nodes live under build/perf/nodes and are removed at the end.
#
# Sizes above 1,000,000 (10,000,000 is one: --sizes "... 10000000", never
# a default) leave the change case out: it would commit a million
# transactions per program and repetition. There the nothing-to-change
# case runs on a second node, made already repaired (make_node --old
# '$NEW.KEYS'), instead of on the copies the change case left; and as no
# case writes, the programs read the two nodes themselves, without copies
# (a node of 10,000,000 files is about 1 GB).
set -euo pipefail
cd "$(dirname "$0")/.."

sizes="16000 80000 100000 1000000"
repeat=3
out=docs/PERFORMANCE.md
strace_size=  # the largest of the sizes, unless given
while (($#)); do
  case $1 in
    --sizes) sizes=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --strace-size) strace_size=$2 given_strace_size=1; shift 2 ;;
    *)
      echo "usage: scripts/perf.sh [--sizes \"N ...\"] [--repeat R] [--out FILE] [--strace-size N]" >&2
      exit 2 ;;
  esac
done
command -v python3 >/dev/null || { echo "perf: needs python3 (scripts/setup.sh)" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "perf: needs sqlite3 (scripts/setup.sh)" >&2; exit 1; }
command -v strace >/dev/null || { echo "perf: needs strace (scripts/setup.sh)" >&2; exit 1; }

build=build/perf  # the perf preset's binaryDir
cmake --preset perf >/dev/null
cmake --build --preset perf --target keymend keymend_without_referrers nskfile make_node baseline \
  measure string_match_bench >/dev/null

work=$build/nodes
results=$build/perf-results.tsv
sizes_tsv=$build/perf-sizes.tsv
rm -rf "$work"
mkdir -p "$work"
: >"$results"
: >"$sizes_tsv"
syscalls_tsv=$build/perf-syscalls.tsv
: >"$syscalls_tsv"
template='$V*.*.*'
location='$NEW.KEYS'

# command_of PROGRAM CASE NODE: sets cmd to the command line of one program
# in one case, and vars to the environment it needs.
command_of() {
  local program=$1 case=$2 node=$3
  vars=()
  case $program in
    limit)
      # The same rows the search and the label reads deliver, in the same
      # order, read by SQLite alone.
      cmd=(sqlite3 "$node/catalog.db" "SELECT volume, subvolume, fileid, file_type, altlist
        FROM files WHERE volume GLOB '${template%%.*}' ORDER BY volume, subvolume, fileid;") ;;
    keymend | noindex)
      local param="$template,$location"
      [[ $case == listonly ]] && param+=",LISTONLY"
      vars=(NSK_ROOT="$node" NSK_DEFAULTS='$V1.USER')
      cmd=("$build/driver/keymend" "$param")
      if [[ $program == noindex ]]; then cmd[0]=$build/bench/keymend_without_referrers; fi ;;
    check)
      vars=(NSK_ROOT="$node" NSK_DEFAULTS='$V1.USER')
      cmd=("$build/tools/nskfile" check "$template") ;;
    remap)
      vars=(NSK_ROOT="$node" NSK_DEFAULTS='$V1.USER')
      cmd=("$build/tools/nskfile" remap "$template" --map "\$OLD.KEYS.*=$location.*" --listonly) ;;
    *)
      cmd=("$build/bench/baseline")
      [[ $program == journal ]] && cmd+=(--journal)
      cmd+=("$node" '$V' "$location")
      if [[ $case == listonly ]]; then cmd+=(LISTONLY); fi ;;
  esac
}

# run PROGRAM CASE N REP NODE: one measured run, its report lines kept in
# $work/PROGRAM.CASE.out. In the cases that only read, every program writes
# to /dev/null while it is measured, as the limit does (a report line costs
# a write(2) each, to a file more than to /dev/null), and runs once more,
# unmeasured, for the report; the change case is measured writing its
# report to the file.
run() {
  local program=$1 case=$2 n=$3 rep=$4 node=$5 meter=$work/meter out=$work/$1.$2.out
  local cmd vars
  command_of "$program" "$case" "$node"
  rm -f "$meter"
  # Every program starts with the catalog in the page cache. This machine
  # reclaims pages nobody touched for a while (DAMON), so at 10,000,000
  # files the first program after a long run of another node met a cold
  # cache and waited seconds for the disk: KEYMEND, always first.
  cat "$node"/catalog.db* >/dev/null
  if [[ $case == change ]]; then
    env "${vars[@]}" "$build/bench/measure" "$meter" "${cmd[@]}" >"$out"
  else
    env "${vars[@]}" "$build/bench/measure" "$meter" "${cmd[@]}" >/dev/null
    if [[ $program != limit ]]; then env "${vars[@]}" "${cmd[@]}" >"$out" || true; fi
  fi
  # The banner is KEYMEND's alone.
  if [[ $program == keymend ]]; then sed -i 1,2d "$out"; fi
  read -r seconds rss status cpu <"$meter"
  # check finds every name dangling (1), and so does remap's dry run (3).
  local expected=0
  if [[ $program == check ]]; then expected=1; fi
  if [[ $program == remap ]]; then expected=3; fi
  if ((status != expected)); then
    echo "perf: $program $case at N=$n ended with status $status" >&2
    exit 1
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$n" "$case" "$program" "$rep" "$seconds" "$rss" "$cpu" \
    >>"$results"
}

labels() { sqlite3 "$1/catalog.db" 'SELECT hex(altlist) FROM files ORDER BY id' | md5sum; }
# The journal's entries without their times and run ids.
entries() {
  sqlite3 "$1/catalog.db" 'SELECT file, hex(before), hex(after) FROM journal ORDER BY run, seq' | md5sum
}
count() { sqlite3 "$1/catalog.db" "SELECT count(*) FROM $2"; }
# The catalog's size in bytes: its pages as SQLite counts them, the WAL's
# included.
catalog_bytes() {
  sqlite3 "$1/catalog.db" 'SELECT page_count * page_size FROM pragma_page_count, pragma_page_size'
}
# The pages of the journal's tables and index, and the bytes of their rows.
journal_pages() {
  sqlite3 -separator ' ' "$1/catalog.db" "SELECT sum(pgsize), sum(payload) FROM dbstat
    WHERE name IN ('runs', 'journal')"
}

# The size whose system calls strace counts: the largest, unless given
# (under strace a run takes several times as long).
if [[ -z $strace_size ]]; then
  strace_size=0
  for n in $sizes; do ((n > strace_size)) && strace_size=$n; done
fi

# The sizes whose change case is left out (see the top).
largest_changed=1000000

# check_same CASE N: KEYMEND's report and the two baselines' agree.
check_same() {
  local other
  for other in baseline journal; do
    if ! cmp -s "$work/keymend.$1.out" "$work/$other.$1.out"; then
      echo "perf: KEYMEND and $other report differently ($1, N=$2):" >&2
      diff "$work/keymend.$1.out" "$work/$other.$1.out" | head -5 >&2
      exit 1
    fi
  done
}

# check_listonly N: remap --listonly finds the head files KEYMEND's LISTONLY
# does.
check_listonly() {
  if ! cmp -s <(grep -c '  to be modified$' "$work/keymend.listonly.out") \
    <(grep -c '  to be modified$' "$work/remap.listonly.out"); then
    echo "perf: remap --listonly and KEYMEND's LISTONLY differ in head files (N=$1)" >&2
    exit 1
  fi
}

# count_syscalls N NODE: strace -c of KEYMEND's LISTONLY on a copy of NODE
# (a run opens the node for writing, which may checkpoint it).
count_syscalls() {
  echo "   strace -c: KEYMEND, LISTONLY" >&2
  rm -rf "$work/s"
  cp -r "$2" "$work/s"
  NSK_ROOT=$work/s NSK_DEFAULTS='$V1.USER' strace -c -o "$work/strace.out" \
    "$build/driver/keymend" "$template,$location,LISTONLY" >/dev/null
  rm -rf "$work/s"
  # "% time  seconds  usecs/call  calls  [errors]  syscall" rows.
  awk -v n="$1" '$NF ~ /^[a-z_0-9]+$/ && $4 ~ /^[0-9]+$/ && $NF != "total" {
    print n "\t" $NF "\t" $4 }' "$work/strace.out" >>"$syscalls_tsv"
}

# large_size N: a size above largest_changed, whose node $work/N is made.
# No change case; LISTONLY (with check and remap) reads that node and the
# nothing-to-change case a second one made already repaired. Nothing
# writes, so every program reads the nodes themselves; nothing may be
# journaled.
large_size() {
  local n=$1 rep case program repaired=$work/$1.repaired
  echo "== N=$n: generating the node made repaired (no change case above $largest_changed)" >&2
  "$build/bench/make_node" "$repaired" "$n" --old "$location" >/dev/null
  sqlite3 "$repaired/catalog.db" 'DELETE FROM journal; DELETE FROM runs; VACUUM;'
  sync
  for rep in $(seq "$repeat"); do
    local pair=(baseline journal)
    ((rep % 2)) || pair=(journal baseline)
    for case in listonly ok; do
      echo "   rep $rep: $case" >&2
      local node=$work/$n
      [[ $case == ok ]] && node=$repaired
      run keymend "$case" "$n" "$rep" "$node"
      run limit "$case" "$n" "$rep" "$node"
      if [[ $case == listonly ]]; then
        run check "$case" "$n" "$rep" "$node"
        run remap "$case" "$n" "$rep" "$node"
        check_listonly "$n"
      elif grep -qv '  OK$' "$work/keymend.ok.out"; then
        echo "perf: on the node made repaired, KEYMEND found something to change (N=$n)" >&2
        exit 1
      fi
      # The baselines take minutes here and are only for comparison: they
      # run in the first repetition, and every repetition's report is
      # compared with theirs.
      if ((rep == 1)); then
        for program in "${pair[@]}"; do run "$program" "$case" "$n" "$rep" "$node"; done
      fi
      check_same "$case" "$n"
    done
  done
  for node in "$work/$n" "$repaired"; do
    if [[ $(count "$node" journal) != 0 ]]; then
      echo "perf: a run that only reads journaled a change (N=$n)" >&2
      exit 1
    fi
  done
  if ((n == strace_size)); then count_syscalls "$n" "$work/$n"; fi
  rm -rf "$work/$n" "$repaired"
}

for n in $sizes; do
  echo "== N=$n: generating the node" >&2
  "$build/bench/make_node" "$work/$n" "$n" >/dev/null
  # The node's making is journaled as creates; the runs measured start from
  # an empty journal, so that each program's journal holds its own run only.
  sqlite3 "$work/$n/catalog.db" 'DELETE FROM journal; DELETE FROM runs; VACUUM;'
  if ((n > largest_changed)); then
    large_size "$n"
    continue
  fi
  for rep in $(seq "$repeat"); do
    rm -rf "$work/k" "$work/b" "$work/j" "$work/x"
    for p in k b j x; do cp -r "$work/$n" "$work/$p"; done
    # The copies' pages go to the disk now, not inside a measured run's fsync.
    sync
    declare -A before=() program_of=([k]=keymend [b]=baseline [j]=journal [x]=noindex)
    declare -A copy_of=([keymend]=k [baseline]=b [journal]=j)
    # The two baselines take turns at going first, so that neither always
    # meets the disk as the other left it.
    pair=(baseline journal)
    ((rep % 2)) || pair=(journal baseline)
    for case in listonly change ok; do
      echo "   rep $rep: $case" >&2
      if [[ $case == change ]]; then
        for p in k b j; do before[$p]=$(catalog_bytes "$work/$p"); done
      fi
      run keymend "$case" "$n" "$rep" "$work/k"
      [[ $case == change ]] || run limit "$case" "$n" "$rep" "$work/k"
      if [[ $case == listonly ]]; then
        run check "$case" "$n" "$rep" "$work/k"
        run remap "$case" "$n" "$rep" "$work/k"
        check_listonly "$n"
      fi
      if [[ $case == change ]]; then run noindex "$case" "$n" "$rep" "$work/x"; fi
      for program in "${pair[@]}"; do
        run "$program" "$case" "$n" "$rep" "$work/${copy_of[$program]}"
      done
      check_same "$case" "$n"
      if [[ $case == change ]]; then
        changes=$(grep -c '  modified$' "$work/keymend.change.out" || true)
        for p in k b j; do
          printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$n" "$rep" "${program_of[$p]}" \
            "${before[$p]}" "$(catalog_bytes "$work/$p")" "$changes" \
            "$(count "$work/$p" journal)" \
            "$(journal_pages "$work/$p")" >>"$sizes_tsv"
        done
      fi
    done
    for p in b j x; do
      if [[ $(labels "$work/k") != $(labels "$work/$p") ]]; then
        echo "perf: KEYMEND and ${program_of[$p]} left different labels (N=$n)" >&2
        exit 1
      fi
    done
    # Each label changed once, in the change case: one entry each, one run;
    # the baseline without the journal records nothing.
    heads=$(grep -c '  modified$' "$work/keymend.change.out" || true)
    for p in k j x; do
      if [[ $(count "$work/$p" journal) != "$heads" || $(count "$work/$p" runs) != 1 ]]; then
        echo "perf: ${program_of[$p]} left $(count "$work/$p" journal) journal entries in" \
          "$(count "$work/$p" runs) runs, not $heads in 1 (N=$n)" >&2
        exit 1
      fi
    done
    if [[ $(entries "$work/k") != $(entries "$work/x") ]]; then
      echo "perf: KEYMEND with and without the index journaled differently (N=$n)" >&2
      exit 1
    fi
    if [[ $(entries "$work/k") != $(entries "$work/j") ]]; then
      echo "perf: KEYMEND and the baseline with the journal journaled differently (N=$n)" >&2
      exit 1
    fi
    if [[ $(count "$work/b" journal) != 0 ]]; then
      echo "perf: the baseline without the journal wrote journal entries (N=$n)" >&2
      exit 1
    fi
  done
  if ((n == strace_size)); then count_syscalls "$n" "$work/$n"; fi
  rm -rf "$work/$n" "$work/k" "$work/b" "$work/j" "$work/x"
done

echo "== the matching benchmark" >&2
"$build/bench/string_match_bench" --benchmark_min_time=0.2 --benchmark_format=json \
  >"$build/match-bench.json" 2>/dev/null

command_line="scripts/perf.sh --sizes \"$sizes\" --repeat $repeat"
if [[ -n ${given_strace_size:-} ]]; then command_line+=" --strace-size $strace_size"; fi
scripts/perf_report.py "$build" "$out" "$command_line"
rm -rf "$work"
echo "== written: $out and $(dirname "$out")/performance.svg" >&2
