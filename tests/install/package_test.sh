# cpack -G DEB in the build tree gives one Debian package that holds both
# programs, both manual pages, both completions, and /usr/share/doc/keymend
# (a machine-readable copyright file and changelog.Debian.gz), declares its shared-library
# dependencies (SQLite among them), and unpacks with dpkg -x to programs that
# run.
#
# usage: package_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
source "$KEYMEND_TEST_LIB"
cpack=$1 build=$2 source=$3 version=$4
need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev
need file file
need gzip gzip
make_scratch

(cd "$build" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out") \
  >"$scratch/cpack.log" 2>&1 || fail "cpack failed: $(<"$scratch/cpack.log")"
debs=("$scratch"/out/*.deb)
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || fail "cpack made no single package: ${debs[*]}"
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[[ $(basename "$deb") == "keymend_${version}_${arch}.deb" ]] || fail "package named $(basename "$deb")"

# The control fields.
fields=(
  "Package|keymend"
  "Version|$version"
  "Architecture|$arch"
  "Section|utils"
)
for row in "${fields[@]}"; do
  field=${row%%|*} want=${row#*|}
  have=$(dpkg-deb -f "$deb" "$field")
  [[ $have == "$want" ]] || fail "$field is \"$have\", not \"$want\""
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -Eq '(^|, )libsqlite3-0( \(>= [0-9.]+\))?(,|$)' <<<"$depends" ||
  fail "Depends does not name the SQLite runtime: $depends"
[[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "no Maintainer"

# Exactly these files, owned by root, with these modes; and no others (no
# test programs, libraries or headers).
want_files=(
  "-rwxr-xr-x ./usr/bin/keymend"
  "-rwxr-xr-x ./usr/bin/nskfile"
  "-rw-r--r-- ./usr/share/bash-completion/completions/keymend"
  "-rw-r--r-- ./usr/share/bash-completion/completions/nskfile"
  "-rw-r--r-- ./usr/share/doc/keymend/changelog.Debian.gz"
  "-rw-r--r-- ./usr/share/doc/keymend/copyright"
  "-rw-r--r-- ./usr/share/man/man1/keymend.1.gz"
  "-rw-r--r-- ./usr/share/man/man1/nskfile.1.gz"
)
listing=$(dpkg-deb -c "$deb")
have_files=$(awk '$1 !~ /^d/ { print $1, $6 }' <<<"$listing" | sort)
[[ $have_files == "$(printf '%s\n' "${want_files[@]}" | sort)" ]] ||
  fail "the package holds: $have_files"
owners=$(awk '{ print $2 }' <<<"$listing" | sort -u)
[[ $owners == root/root ]] || fail "files owned by $owners"

# Unpacked, the files are the source tree's, and the programs run.
root=$scratch/root
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
for page in keymend nskfile; do
  gzip -dc "$root/usr/share/man/man1/$page.1.gz" | cmp -s - "$source/docs/man/$page.1" ||
    fail "the packaged $page.1 differs from docs/man/$page.1"
done
cmp -s "$root/usr/share/bash-completion/completions/nskfile" \
  "$source/tools/completion/nskfile.bash" || fail "the packaged completion differs"
cmp -s "$root/usr/share/bash-completion/completions/keymend" \
  "$source/tools/completion/keymend.bash" || fail "the packaged keymend completion differs"

# The copyright file: the source tree's, in the machine-readable format, one
# stanza that covers every file under the Apache License 2.0, which LICENSE at
# the top of the source tree holds in full.
doc=$root/usr/share/doc/keymend
cmp -s "$doc/copyright" "$source/cmake/debian/copyright" || fail "the packaged copyright differs"
copyright=(
  "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$"
  "^Upstream-Name: keymend$"
  "^Files: \*$"
  "^Copyright: [0-9]{4}"
  "^License: Apache-2.0$"
  "/usr/share/common-licenses/Apache-2.0"
)
for pattern in "${copyright[@]}"; do
  grep -Eq "$pattern" "$doc/copyright" || fail "the copyright file has no line like $pattern"
done
[[ $(head -n 1 "$doc/copyright") == Format:* ]] || fail "the copyright file does not start with Format:"
grep -q "Apache License" "$source/LICENSE" && grep -q "Version 2.0, January 2004" "$source/LICENSE" ||
  fail "LICENSE is not the Apache License 2.0"
! grep -qi "all rights reserved" "$doc/copyright" || fail "the copyright file still reserves all rights"

# The changelog: compressed with -n (no name, no time: flags and time bytes
# zero) and one entry, for this version, that dpkg reads.
header=$(od -A n -t x1 -N 8 "$doc/changelog.Debian.gz" | tr -d ' \n')
[[ $header == 1f8b080000000000 ]] || fail "changelog.Debian.gz is not gzip -n: $header"
gzip -t "$doc/changelog.Debian.gz" || fail "changelog.Debian.gz is damaged"
gzip -dc "$doc/changelog.Debian.gz" >"$scratch/changelog"
changes=(
  "Source|keymend"
  "Version|$version"
  "Maintainer|$(dpkg-deb -f "$deb" Maintainer)"
)
for row in "${changes[@]}"; do
  field=${row%%|*} want=${row#*|}
  have=$(dpkg-parsechangelog -l "$scratch/changelog" -S "$field" 2>"$scratch/parse.err") ||
    fail "dpkg-parsechangelog cannot read the changelog: $(<"$scratch/parse.err")"
  [[ $have == "$want" ]] || fail "the changelog's $field is \"$have\", not \"$want\""
done
[[ $(dpkg-parsechangelog -l "$scratch/changelog" -S Timestamp) =~ ^[0-9]+$ ]] ||
  fail "the changelog's date cannot be read"

mkdir "$scratch/elsewhere"
cd "$scratch/elsewhere"
export NSK_ROOT="$scratch/node"
unset NSK_DEFAULTS NSK_USER
expect_status 0 "$root/usr/bin/nskfile" init --node '\PKG'
expect_status 0 "$root/usr/bin/keymend" -h
[[ $(sed -n 1p <<<"$out") == *"System \\PKG, running NSK H06.29" ]] || fail "keymend -h printed: $out"
[[ $(sed -n 3p <<<"$out") == "KEYMEND adjustes alternate key file entries." ]] ||
  fail "keymend -h printed: $out"
expect_status 0 "$root/usr/bin/nskfile" create HEAD --altfile '$OLD.USER.ALT'
expect_status 0 "$root/usr/bin/keymend" 'HEAD'
[[ $(tail -n 1 <<<"$out") == '$DATA.USER.HEAD . . . . . . . . . . .  modified' ]] ||
  fail "keymend printed: $out"
expect_status 0 "$root/usr/bin/nskfile" info HEAD --json
grep -qF '"altfiles":["$DATA.USER.ALT"]' <<<"$out" || fail "the label was not adjusted: $out"
echo "package test passed"
