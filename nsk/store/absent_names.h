// A stretch of the catalog's order that the open read snapshot holds no
// file in: what the last lookup that found nothing learned.
//
// Why: a dry run asks for names that are not there, many of them in a row
// and close together in catalog order (the alternate-key files of a new
// location whose volume or subvolume does not exist yet). Each would be a
// statement of its own that finds nothing. After a lookup of `key` finds
// nothing, one more statement in the same snapshot reads the first name
// after it; every name from `key` up to that one is then known to be
// missing in this snapshot, and later lookups that fall in between are
// answered without a statement.
//
// The stretch belongs to one snapshot (ReadSnapshot::generation) and is
// used only while that snapshot is still open, so an answer from here is
// exactly what the statement would have answered in it: no older than a
// read that follows a page may be (read_snapshot.h), and never older than
// this process's own writes, which end the snapshot first. The last
// kStretches stretches learned are kept: a caller may ask about names in
// a few places in turn (nskfile check asks for each alternate-key file
// name, then for the same file id on the head file's volume), and one
// stretch would be learned again at every turn.
#ifndef KEYMEND_NSK_STORE_ABSENT_NAMES_H_
#define KEYMEND_NSK_STORE_ABSENT_NAMES_H_

#include <cstdint>

#include "nsk/store/catalog.h"

namespace nsk {

class AbsentNames {
 public:
  static constexpr int kStretches = 8;

  // Snapshot `generation` holds no file from `low` (inclusive) up to
  // `high` (exclusive); nullptr `high`: none after `low` at all.
  void Learn(uint64_t generation, const FileKey& low, const FileKey* high);

  // True when snapshot `generation` is known to hold no file `key`.
  bool Holds(uint64_t generation, const FileKey& key) const;

 private:
  struct Stretch {
    bool known = false;
    uint64_t generation = 0;
    FileKey low, high;
    bool bounded = false;  // high holds the first name after the stretch
  };
  Stretch stretches_[kStretches];
  int next_ = 0;  // the stretch the next Learn replaces: the oldest
};

}  // namespace nsk

#endif  // KEYMEND_NSK_STORE_ABSENT_NAMES_H_
