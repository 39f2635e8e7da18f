#!/usr/bin/env bash
# The include check itself: each case is one file in an otherwise clean
# tree; the check must refuse exactly the includes that break the layers
# and name the file that holds them.
#
#   check_includes_test.sh CHECK_SCRIPT
set -euo pipefail
check=${1:?usage: check_includes_test.sh CHECK_SCRIPT}

# file | include line | expected: ok or refused
cases=(
  'driver/keymend.cc|#include "nsk/catalog.h"|refused'
  'adjust/action_loop.cc|#include "nsk/labels.h"|refused'
  'lib/parser.cc|#include "nsk/names.h"|refused'
  'sys/guardian.h|#include "nsk/host_errors.h"|refused'
  'lib/parser.cc|#include <sqlite3.h>|refused'
  'sys/guardian.cc|#include <unistd.h>|refused'
  'driver/banner.cc|#include <stdio.h>|refused'
  'adjust/action_loop.cc|#include "driver/banner.h"|refused'
  'lib/parser.cc|#include "adjust/action_loop.h"|refused'
  'driver/common/globals.cc|#include "adjust/action_loop.h"|refused'
  'nsk/catalog.cc|#include "lib/parser.h"|refused'
  'nsk/labels.cc|#include "tools/commands.h"|refused'
  'tools/nskfile.cc|#include "driver/keymend.h"|refused'
  'driver/main.cc|#include "nsk/launcher.h"|ok'
  'driver/keymend.cc|#include "adjust/action_loop.h"|ok'
  'adjust/action_loop.cc|#include "driver/common/globals.h"|ok'
  'lib/parser.cc|#include <cstring>|ok'
  'nsk/catalog.cc|#include <sqlite3.h>|ok'
  'tools/nskfile.cc|#include "nsk/catalog.h"|ok'
)

failures=0
for c in "${cases[@]}"; do
  IFS='|' read -r file include expected <<<"$c"
  tree=$(mktemp -d)
  mkdir -p "$tree/$(dirname "$file")"
  printf '// a file of the case\n%s\n' "$include" >"$tree/$file"
  status=0
  output=$(bash "$check" "$tree" 2>&1) || status=$?
  rm -rf "$tree"
  if [[ $expected == refused ]]; then
    if ((status == 0)) || [[ $output != *"$file:2: $include"* ]]; then
      echo "FAIL: $file with '$include' was not refused by name: $output"
      failures=$((failures + 1))
    fi
  elif ((status != 0)); then
    echo "FAIL: $file with '$include' was refused: $output"
    failures=$((failures + 1))
  fi
done
echo "${#cases[@]} cases, $failures failed"
((failures == 0))
