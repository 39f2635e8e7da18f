#!/usr/bin/env bash
# scripts/perf_report.py on a small saved table (perf_tables/: three sizes,
# one repetition; the largest, as perf.sh measures a size above 1,000,000,
# without the change case): the measured part of the document is replaced,
# the notes around it are kept, every size and case measured has its row,
# the goals are judged, and the plot is written beside the document.
#
#   perf_report_test.sh REPORT_SCRIPT TABLES
set -euo pipefail
report=${1:?usage: perf_report_test.sh REPORT_SCRIPT TABLES} tables=${2:?}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

doc=$scratch/PERFORMANCE.md
printf '%s\n' '# Performance' '' 'notes before' '' \
  '<!-- measured: written by scripts/perf.sh -->' 'the old tables' '<!-- end of measured -->' \
  '' 'notes after' >"$doc"
python3 "$report" "$tables" "$doc" 'scripts/perf.sh --sizes "16000 80000"' >"$scratch/goals" ||
  fail "the report failed"

grep -qx 'notes before' "$doc" && grep -qx 'notes after' "$doc" || fail "the notes were not kept"
! grep -q 'the old tables' "$doc" || fail "the old measured part is still there"
grep -q 'with `scripts/perf.sh --sizes "16000 80000"`; medians of 1 runs' "$doc" ||
  fail "the command line is not named"
for n in 16,000 80,000; do
  for case in 'LISTONLY' 'every head file changes' 'nothing to change'; do
    grep -q "^| $n | $case | " "$doc" || fail "no row for $n, $case"
  done
done
for case in 'LISTONLY' 'nothing to change'; do
  grep -q "^| 2,000,000 | $case | " "$doc" || fail "no row for 2,000,000, $case"
done
! grep -q '^| 2,000,000 | every head file changes | ' "$doc" || fail "a change row not measured"
grep -q 'At 2,000,000 files the change case is not run' "$doc" || fail "no word of the case left out"
# KEYMEND / limit is 4.00 in the small sizes' read-only rows, 1.60 at 2,000,000:
# judged from a million files up.
grep -q '^| KEYMEND / limit at 2,000,000, LISTONLY | 1.60 | ≤ 2 | met |$' "$doc" ||
  fail "the goal against the limit is not judged"
! grep -q '^| KEYMEND / limit at 80,000' "$doc" || fail "the limit judged below a million files"
grep -q '^| check / KEYMEND.s LISTONLY at 2,000,000 | 1.50 | ≤ 2 | met |$' "$doc" ||
  fail "check is not judged against LISTONLY"
grep -q '^| `pread64` | 160,000 | 2.000 |$' "$doc" || fail "no system calls per file"
# check and remap beside LISTONLY, KEYMEND beside itself without the index:
# rows only where they were measured.
grep -q '^| 80,000 | 1.600 | 2.400 | 1.50 | 2.000 | 1.25 | 5.9 | 6.0 | 5.9 |$' "$doc" ||
  fail "no row of check and remap beside LISTONLY"
! grep -q '^| 16,000 | 0.320 | ' "$doc" || fail "a row of check where none was measured"
grep -q '^| 80,000 | 4.800 | 4.400 | 1.09 |$' "$doc" || fail "no row without the index"
! grep -q 'not met' "$scratch/goals" || fail "a goal of the table is reported not met"
[[ -s $scratch/performance.svg ]] && grep -q '<svg' "$scratch/performance.svg" ||
  fail "no plot beside the document"
echo "ok"
