#!/usr/bin/env bash
# Clones one file of a node many times, label and all, in one transaction
# straight in the catalog. For tests that need thousands of files: one
# `nskfile create` a file would take far longer than what they test.
#
#   clone_files.sh CATALOG FROM NAME FIRST LAST [STEP]
#
# FROM is the file to copy, a full name "$VOL.SUBVOL.FILEID". NAME is the
# full name of each copy: its file id holds one printf number conversion
# ("H%05d", "G%d") that is given i = FIRST, FIRST + STEP, ... up to LAST.
# The copies must not exist yet. Upper case only; the volume must exist.
# Each copy names what FROM names, so it takes FROM's rows of the index of
# who names a file (altrefs, docs/CATALOG.md) too.
# Exit status 0 when every copy was made, else nothing was made.
set -euo pipefail
usage() { echo "usage: clone_files.sh CATALOG FROM NAME FIRST LAST [STEP]" >&2; exit 2; }
(($# == 5 || $# == 6)) || usage
catalog=$1 from=$2 name=$3 first=$4 last=$5 step=${6:-1}

part='[A-Z0-9]{1,8}'
[[ $from =~ ^(\$[A-Z][A-Z0-9]{0,6})\.([A-Z]$part?)\.([A-Z]$part?)$ ]] ||
  { echo "clone_files.sh: FROM is no full file name: $from" >&2; exit 2; }
from_volume=${BASH_REMATCH[1]} from_subvolume=${BASH_REMATCH[2]} from_fileid=${BASH_REMATCH[3]}
[[ $name =~ ^(\$[A-Z][A-Z0-9]{0,6})\.([A-Z][A-Z0-9]{0,7})\.([A-Z][A-Z0-9]*%[0-9]*d[A-Z0-9]*)$ ]] ||
  { echo "clone_files.sh: NAME is no full file name with one %d: $name" >&2; exit 2; }
volume=${BASH_REMATCH[1]} subvolume=${BASH_REMATCH[2]} format=${BASH_REMATCH[3]}
for n in "$first" "$last" "$step"; do
  [[ $n =~ ^[0-9]+$ ]] || { echo "clone_files.sh: not a number: $n" >&2; exit 2; }
done
((step > 0)) || usage

# Every value is checked above to hold only letters, digits, "$" and "%".
sqlite3 -bail "$catalog" "
  BEGIN IMMEDIATE;
  WITH RECURSIVE n(i) AS (SELECT $first UNION ALL SELECT i + $step FROM n WHERE i + $step <= $last)
  INSERT INTO files (volume, subvolume, fileid, file_type, file_code, owner, security, altlist)
  SELECT '$volume', '$subvolume', printf('$format', i), file_type, file_code, owner, security, altlist
  FROM files, n
  WHERE volume = '$from_volume' AND subvolume = '$from_subvolume' AND fileid = '$from_fileid';
  SELECT CASE WHEN changes() = 0 THEN 'clone_files.sh: nothing to clone: $from' END;
  WITH RECURSIVE n(i) AS (SELECT $first UNION ALL SELECT i + $step FROM n WHERE i + $step <= $last)
  INSERT INTO altrefs (fileid, head)
  SELECT a.fileid, c.id
  FROM n
  JOIN files AS c ON c.volume = '$volume' AND c.subvolume = '$subvolume' AND c.fileid = printf('$format', n.i)
  JOIN files AS s ON s.volume = '$from_volume' AND s.subvolume = '$from_subvolume' AND s.fileid = '$from_fileid'
  JOIN altrefs AS a ON a.head = s.id;
  COMMIT;" | { ! grep . >&2; }
