#!/usr/bin/env bash
# Checks that every #include of the source tree points down the line of
# layers (docs/ARCHITECTURE.md):
#
#   driver/ -> adjust/ -> driver/common/ -> lib/ -> sys/ <- nsk/ <- tools/
#
# The program (driver/, adjust/, lib/) and the seam (sys/) include only
# their own layers and the C++ standard library: no nsk/, no SQLite, no
# host header. driver/main.cc, the launcher's entry, is the one file of the
# program that may include nsk/ (it installs the platform behind the seam).
# Inside the platform the three libraries form a line of their own:
#
#   nsk/format/ <- nsk/store/ <- nsk/process/
#
# format includes only itself, sys/ and the standard library (no store, no
# host); store adds format and is the one place that may include SQLite;
# process adds store and format, and the host. The tool (tools/) includes
# tools/, lib/ (the program's own template matcher), nsk/ and sys/.
#
#   check_includes.sh SOURCE_ROOT
#
# Prints one line per include that breaks the rules, file:line: include,
# and exits 1 when there is any.
set -euo pipefail
root=${1:?usage: check_includes.sh SOURCE_ROOT}
cd "$root"

# The headers of the C++ standard library (C++20), the C ones by their
# <cname> spelling only.
std_headers=" algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat
  charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts
  condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring
  ctime cuchar cwchar cwctype deque exception execution filesystem format forward_list fstream
  functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits
  list locale map memory memory_resource mutex new numbers numeric optional ostream queue random
  ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream
  stack stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
  type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
  version "
std_headers=" $(echo $std_headers) "  # one blank between names, and at both ends

# The project folders a file may include from, by the folder it lives in.
allowed_folders() {
  case $1 in
    driver/main.cc) echo "driver/ adjust/ lib/ sys/ nsk/" ;;
    driver/common/*) echo "driver/common/ lib/ sys/" ;;
    driver/*) echo "driver/ adjust/ lib/ sys/" ;;
    adjust/*) echo "adjust/ driver/common/ lib/ sys/" ;;
    lib/*) echo "lib/ sys/" ;;
    sys/*) echo "sys/" ;;
    nsk/format/*) echo "nsk/format/ sys/" ;;
    nsk/store/*) echo "nsk/store/ nsk/format/ sys/" ;;
    nsk/process/*) echo "nsk/process/ nsk/store/ nsk/format/ sys/" ;;
    nsk/*) echo "" ;;
    tools/*) echo "tools/ lib/ nsk/ sys/" ;;
  esac
}

# True for the files whose angle-bracket includes are held to the standard
# library: the program and the seam, main.cc aside, and the platform's
# formats.
standard_only() {
  case $1 in
    driver/main.cc) return 1 ;;
    driver/* | adjust/* | lib/* | sys/* | nsk/format/*) return 0 ;;
    *) return 1 ;;
  esac
}

# True for the files that may include SQLite: the store, and nothing above
# or below it.
may_include_sqlite() {
  case $1 in
    nsk/store/*) return 0 ;;
    *) return 1 ;;
  esac
}

faults=0
report() {
  echo "$1"
  faults=$((faults + 1))
}

while IFS= read -r file; do
  folders=$(allowed_folders "$file")
  while IFS=: read -r line text; do
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]*)\" ]]; then
      included=${BASH_REMATCH[1]}
      ok=0
      for folder in $folders; do
        [[ $included == "$folder"* ]] && ok=1
      done
      ((ok)) || report "$file:$line: $text (may include only: ${folders:-nothing of the project})"
    elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]*)\> ]]; then
      included=${BASH_REMATCH[1]}
      if standard_only "$file" && [[ $std_headers != *" $included "* ]]; then
        report "$file:$line: $text (only the C++ standard library here)"
      elif [[ $included == sqlite3*.h ]] && ! may_include_sqlite "$file"; then
        report "$file:$line: $text (only nsk/store/ sees SQLite)"
      fi
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find driver adjust lib sys nsk tools -type f \( -name '*.h' -o -name '*.cc' \) 2>/dev/null |
         LC_ALL=C sort)

if ((faults)); then
  echo "$faults include(s) break the layers (docs/ARCHITECTURE.md)" >&2
  exit 1
fi
