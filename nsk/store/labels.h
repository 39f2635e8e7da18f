// File labels by name: FILE_GETINFOBYNAME_, FILE_GETINFOLISTBYNAME_ and
// FILE_ALTERLIST_ over the catalog, with the node's security rules.
//
// The catalog keeps items 100 to 104 of a file as one byte string, the
// items one after another as FILE_GETINFOLISTBYNAME_ returns them; how the
// string is laid out and cut into items is in nsk/format/alt_key_list.h.
//
// Security: the process runs as a Guardian user GROUP.USER (from NSK_USER,
// default SUPER.SUPER). A file's security string gives, for read, write,
// execute and purge, who may do it: A any user, G the owner's group, O the
// owner, - the super user only. SUPER.SUPER may do everything. Reading
// label items needs no access; changing them needs write access.
#ifndef KEYMEND_NSK_STORE_LABELS_H_
#define KEYMEND_NSK_STORE_LABELS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "nsk/store/catalog.h"
#include "nsk/store/host_errors.h"
#include "nsk/format/names.h"

namespace nsk {

// A Guardian user, upper case.
struct User {
  std::string group = "SUPER";
  std::string name = "SUPER";

  bool IsSuper() const { return group == "SUPER" && name == "SUPER"; }
  std::string Text() const { return group + "." + name; }
};

// "GROUP.USER" (each part 1 to 8 letters or digits, the first a letter;
// case ignored) into *user. False, and *user untouched, otherwise.
bool ParseUser(const std::string& text, User* user);

// The process's user from NSK_USER; SUPER.SUPER when it is unset or empty.
// 590 with a message when it is set to something that is no user name.
Error ProcessUser(User* user);

// Which access a security string is asked for.
enum class Access { kRead = 0, kWrite = 1, kExecute = 2, kPurge = 3 };

// True when `user` has `access` to a file of `owner` with `security`. An
// owner or security string that cannot be read grants the super user only.
bool MayAccess(const User& user, const std::string& owner, const std::string& security,
               Access access);

class Labels {
 public:
  // REQUIRES: `catalog` and `rules` outlive this object.
  Labels(Catalog* catalog, const NameRules* rules, User user)
      : catalog_(catalog), rules_(rules), user_(std::move(user)) {}

  // Names are completed with the process's defaults (`rules`); wild cards
  // and device names give 13; a node other than the local one 14.

  // typeinfo (5 words): device type 3, subtype 0, object type 0, file
  // type, file code. *physical_recordlen (when passed) receives 4096.
  // 11 missing file, 13 illegal name, 29 typeinfo missing. `options` and
  // `timeout` are ignored. Outputs are written only on success.
  int16_t GetInfoByName(const char* filename, int16_t length, int16_t* typeinfo,
                        int16_t* physical_recordlen, std::optional<int16_t> options,
                        std::optional<int32_t> timeout);

  // The values of the `numberitems` items of `itemlist` (each 100 to 104,
  // in any order), one after another, into `result`; their byte count into
  // *result_length. The bytes are the stored ones, as they are. Errors: 11,
  // 13, 14 as above; 590 with *error_item = the item's index for an item
  // code outside 100 to 104, or a count below 0; 563 with *error_item = the
  // index of the first item that does not fit when the values need more
  // than `result_max` bytes. On any error nothing is written to `result`
  // or *result_length: a cut list must never look like a whole one, or a
  // caller could write the cut list back and lose names.
  int16_t GetInfoListByName(const char* filename, int16_t length, const int16_t* itemlist,
                            int16_t numberitems, int16_t* result, int16_t result_max,
                            int16_t* result_length, int16_t* error_item);

  // Replaces items 100 to 104 by `values` (`valueslen` bytes, laid out as
  // GetInfoListByName returns them) in one transaction, durable when this
  // returns 0. Errors, each leaving the stored label exactly as it was:
  //   590  `itemlist` is not exactly 100, 101, 102, 103, 104 (*error_item:
  //        the index of the first wrong one), or valueslen below 0
  //   21   counts that do not fit `valueslen`, a key-file number outside 0
  //        to 99 (*error_item 1), more than sys::kMaxAltKeyFilesInLabel
  //        (100) alternate-key files (*error_item 2), a name length outside
  //        1 to 35, or a name that is not a full external file name
  //        ([\node.]$vol.subvol.fileid); *error_item: the index of the item
  //        (nsk::CheckAltKeyListForWrite). A name given twice is written.
  //   11   the file does not exist (any more)
  //   48   the process's user may not write the file
  //   73   this process read the label (GetInfoListByName, ReadAltList;
  //        one of the last kRememberedReads files it read) and another
  //        process has changed it since: the write would lose that change.
  //        A write with no read before it is not checked.
  //   40   the catalog stayed locked past the busy timeout
  //   and the store's own errors (43, 190, 59, ...).
  // One exception to "as it was": a COMMIT that fails after the change may
  // have reached the write-ahead log (Error::outcome_unknown; 190 when its
  // sync failed, 43 on a full disk) leaves the label unknown until the node
  // is opened again. That ends the label writes of this object: every later
  // call returns the same error at once, without touching the store
  // (unknown_outcome() names the file).
  // `partonly` is ignored: files have no partitions here.
  int16_t AlterList(const char* filename, int16_t length, const int16_t* itemlist,
                    int16_t numberitems, const int16_t* values, int16_t valueslen,
                    std::optional<int16_t> partonly, int16_t* error_item);

  // Items 100 to 104 of `filename` exactly as stored, read as
  // GetInfoListByName reads them and remembered the same way, so that this
  // process's next write to the file is checked against them. 11, 13, 14
  // as above.
  int16_t ReadAltList(const char* filename, int16_t length, std::string* altlist);

  const User& user() const { return user_; }

  // The file whose label write ended this object's label writes, its
  // outcome unknown (see AlterList); "" while writes go on.
  const std::string& unknown_outcome() const { return unknown_outcome_; }

 private:
  // The catalog's name for `filename` into name_, or the error. The name
  // asked last is not resolved again. A full name of this node is taken
  // apart into key_ as well.
  int16_t FullName(const char* filename, int16_t length);

  Catalog* catalog_;
  const NameRules* rules_;
  User user_;
  // Reused by every call, so that a run over many files does not allocate
  // for each one.
  std::string name_;
  std::string asked_;  // what name_ was resolved from; "" when nothing is
  FileKey key_;        // name_'s parts, when keyed_
  bool keyed_ = false;
  std::string stored_;
  std::string unknown_outcome_;
  int16_t writes_ended_ = err::kNone;  // the error every label write now gives
  // What this process last read of the labels of the files it read most
  // recently (GetInfoListByName, ReadAltList): a write to one of them goes
  // on only while its stored label is still these bytes. At most
  // kRememberedReads files, the oldest forgotten first, so that a run over
  // a million files keeps its memory flat; a program that reads a label and
  // writes it back (keymend, nskfile alter) never has more than one between.
  // A ring, newest last, whose strings keep their storage: remembering a
  // read allocates nothing once the ring has gone round.
  static constexpr size_t kRememberedReads = 64;
  struct Read {
    std::string name;
    std::string altlist;
  };
  void Remember(const std::string& name, const std::string& altlist);
  // The newest read of `name`, nullptr when none is remembered.
  Read* Remembered(const std::string& name);
  std::array<Read, kRememberedReads> reads_;
  size_t next_read_ = 0;
  size_t reads_held_ = 0;
};

}  // namespace nsk

#endif  // KEYMEND_NSK_STORE_LABELS_H_
