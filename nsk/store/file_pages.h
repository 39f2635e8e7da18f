// The pages of a search: the files that match a FilePattern, in catalog
// order (volume, subvolume, fileid), read a page at a time.
//
// A page starts strictly after the last name read and ends with LIMIT
// ("keyset paging"), so no statement or lock stays open between pages, a
// page costs the same however far the search has come, and a name created
// or purged between pages can never make a name come twice. The literal
// leading parts of the pattern pin the rows; the first part that is not
// literal bounds them by its literal prefix:
//
//   $V.S.x   volume and subvolume literal: fileid within its literal prefix
//   $V.x.x   volume literal: subvolume within its prefix
//   x.x.x    volume within its prefix
//
// A page reads, in one snapshot, up to three plain ranges of the index on
// (volume, subvolume, fileid), from the last name read outwards: the rest
// of its subvolume, the rest of its volume, the volumes after it (the
// ranges are set out in file_pages.cc). The wild parts are filtered in SQL
// with GLOB (pattern.h, GlobOf).
//
// Each page reads the files' whole rows and begins a new read snapshot
// (read_snapshot.h); the rows answer the lookups of its names that follow
// (recent_files.h), which so see the node as the page did.
#ifndef KEYMEND_NSK_STORE_FILE_PAGES_H_
#define KEYMEND_NSK_STORE_FILE_PAGES_H_

#include <functional>
#include <string>
#include <vector>

#include "nsk/format/names.h"
#include "nsk/store/catalog.h"
#include "nsk/store/connection.h"

namespace nsk {

class FilePages {
 public:
  // The ranges a page reads (file_pages.cc): the rest of a subvolume, the
  // rest of a volume, the volumes after one.
  enum Range { kInSubvolume, kInVolume, kOnNode, kRanges };
  // The range whose bound is the prefix of each part (volume, subvolume,
  // file id) when that part bounds the pattern.
  static constexpr int kRangeOfPart[3] = {kOnNode, kInVolume, kInSubvolume};

  // REQUIRES: `connection` outlives this object.
  explicit FilePages(Connection* connection) : c_(*connection) {}
  FilePages(const FilePages&) = delete;
  FilePages& operator=(const FilePages&) = delete;

  // Prepares the statements. 59 when the tables are damaged.
  Error Prepare();

  // Catalog::NextFiles (catalog.h): up to `limit` names matching
  // `pattern`, each greater than `after` (nullptr: from the start), into
  // *keys. REQUIRES: limit > 0.
  Error Next(const FilePattern& pattern, const FileKey* after, int limit,
             std::vector<FileKey>* keys);

  // Catalog::ForEachFile (catalog.h): `pattern` is completed from
  // `defaults`, and its node part must match defaults.node. The snapshot
  // ends when the walk does, however it ends.
  Error ForEach(const std::string& pattern, const NameDefaults& defaults,
                const std::function<bool(const FileEntry&)>& visit);

 private:
  // The file `key` read again, as a page reads it: 11 when it is gone.
  Error ReadFile(const FileKey& key, FileEntry* entry);

  // The statement of `range`, with or without the upper bound ?4 and with
  // the GLOBs of `globs` (bit 0 volume, 1 subvolume, 2 file id), prepared
  // when first asked for.
  Error RangeStatement(int range, bool bounded, unsigned globs, Statement** statement);

  Connection& c_;
  Statement ranges_[kRanges][2][8];  // by range, bound, and the GLOBs it holds
  Statement read_file_;
  FileKey read_key_;  // ReadFile's scratch
};

}  // namespace nsk

#endif  // KEYMEND_NSK_STORE_FILE_PAGES_H_
