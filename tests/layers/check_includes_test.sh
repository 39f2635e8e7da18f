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
  'driver/keymend.cc|#include "nsk/store/catalog.h"|refused'
  'adjust/action_loop.cc|#include "nsk/store/labels.h"|refused'
  'lib/parser.cc|#include "nsk/format/names.h"|refused'
  'sys/guardian.h|#include "nsk/store/host_errors.h"|refused'
  'lib/parser.cc|#include <sqlite3.h>|refused'
  'sys/guardian.cc|#include <unistd.h>|refused'
  'driver/banner.cc|#include <stdio.h>|refused'
  'adjust/action_loop.cc|#include "driver/banner.h"|refused'
  'lib/parser.cc|#include "adjust/action_loop.h"|refused'
  'driver/common/globals.cc|#include "adjust/action_loop.h"|refused'
  'nsk/store/catalog.cc|#include "lib/parser.h"|refused'
  'nsk/store/labels.cc|#include "tools/commands.h"|refused'
  'tools/nskfile.cc|#include "driver/keymend.h"|refused'
  'tools/nskfile.cc|#include "adjust/action_loop.h"|refused'
  'tools/nskfile.cc|#include <sqlite3.h>|refused'
  'nsk/format/names.cc|#include "nsk/store/catalog.h"|refused'
  'nsk/format/alt_key_list.h|#include "nsk/process/platform.h"|refused'
  'nsk/format/names.cc|#include <sqlite3.h>|refused'
  'nsk/format/names.cc|#include <unistd.h>|refused'
  'nsk/store/labels.cc|#include "nsk/process/platform.h"|refused'
  'nsk/process/launcher.cc|#include <sqlite3.h>|refused'
  'nsk/stray.cc|#include "nsk/format/names.h"|refused'
  'nsk/store/catalog.cc|#include "nsk/format/names.h"|ok'
  'nsk/process/platform.cc|#include "nsk/store/labels.h"|ok'
  'nsk/process/platform.cc|#include "nsk/format/names.h"|ok'
  'nsk/process/terminal.cc|#include <unistd.h>|ok'
  'tools/nskfile.cc|#include "lib/string_match.h"|ok'
  'driver/main.cc|#include "nsk/process/launcher.h"|ok'
  'driver/keymend.cc|#include "adjust/action_loop.h"|ok'
  'adjust/action_loop.cc|#include "driver/common/globals.h"|ok'
  'lib/parser.cc|#include <cstring>|ok'
  'nsk/store/catalog.cc|#include <sqlite3.h>|ok'
  'tools/nskfile.cc|#include "nsk/store/catalog.h"|ok'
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
