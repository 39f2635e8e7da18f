// ADJUSTALTERNATEKEYFILES: give every alternate-key file name recorded in one
// head file's label a new location.
//
// The label items 100 to 104, read and written as one list of 16-bit words:
//     word 0                 N, the number of alternate keys
//     words 1 .. 6N          N key descriptors of 6 words, carried unchanged
//     word 6N+1              M, the number of alternate-key files
//     words 6N+2 .. 6N+1+M   the byte length of each alternate-key file name
//     then                   the M names, back to back, no padding
// Its length in bytes is 2 + 12N + 2 + 2M + the sum of the name lengths.
//
// Each recorded name keeps its file id and gets the new location as its
// system, volume and subvolume: `location` (its first 36 bytes) when given
// with a length above 0, else the head file's own. The label is written back
// with one FILE_ALTERLIST_ of all five items, and only when the rebuilt list
// differs from the list read, byte for byte.
//
// Result: 0, or the error number of the procedure that failed. Status:
//   -1  not a head file (FILE_GETINFOBYNAME_ failed, file type 0 or less, or
//       no alternate keys)
//    0  examined and left unchanged
//    1  written back with FILE_ALTERLIST_
//    2  would be written back; only with `listonly`, which never writes
// Status is written only when `status` is passed, and not at all when the
// head file's own location cannot be taken from its name.
//
// With `listonly` the result is the one the write would bring, as far as
// the process can learn it without writing: 21 when the rebuilt list is not
// one FILE_ALTERLIST_ takes (more than sys::kMaxAltKeyFilesInLabel names, a
// key descriptor whose key-file number is outside 0 to one below that, or a
// name that is not 1 to 35 bytes of a full disk-file name
// [\node.]$vol.subvol.fileid without wild cards), else the error of opening
// the head file for writing (48: the process may not write it), which is
// closed again at once.
//
// A recorded name that FILENAME_EDIT_ refuses (an illegal name: a file id
// that starts with a digit or runs past 8 characters, a byte no name may
// hold) cannot be moved: status 0, result that call's error (13), and
// nothing is written, the other names included, with or without `listonly`.
// Reporting the head file as in place would hide a name that points at
// nothing.
//
// A label whose counts or lengths do not fit (more than 256 names, a name
// longer than 36 bytes, a negative count, counts or lengths beyond the list
// read, bytes left over after the last name or, without names, after M) is
// refused: nothing is
// written, status 0, result 59 (sys::err::kFileBad: "the disk file is bad").
//
// A rebuilt list longer than the 10000 bytes a label is read into is not
// written (nor reported as to be written): the program could never read
// that label again. Status 0, result 563 (sys::err::kBufferTooSmall, what
// the next read of it would fail with); the label stays as it was.
//
// `changes`, when passed, receives the names that differ in the rebuilt list
// (old and new), whether or not the label is then written. With `listonly`
// and no error, each new name is also looked up with FILE_GETINFOBYNAME_,
// and `lookup` keeps what it said of the file: none of that name on this
// node (11, or 14 for a name without a node part: no such volume), or on
// another node, where it cannot be looked up (14 for a name with one).
#ifndef KEYMEND_ADJUST_ALTERNATE_KEYS_H_
#define KEYMEND_ADJUST_ALTERNATE_KEYS_H_

#include <cstdint>
#include <optional>

#include "sys/numbers.h"

namespace keymend {

constexpr int kMaxAltFiles = 256;

// What the dry run's look-up of a new name said of its file.
enum class NewNameLookup : int8_t {
  kNone,         // not looked up (no dry run), or the file was found
  kNoSuchFile,   // no file of that name on this node
  kAnotherNode,  // the name is on another node
};

struct AltFileNameChange {
  int16_t oldlen;
  char oldname[sys::kFileNameBytes];
  int16_t newlen;
  char newname[sys::kFileNameBytes];
  NewNameLookup lookup;  // only with listonly
};

struct AltFileNameChanges {
  int16_t count;
  AltFileNameChange change[kMaxAltFiles];
};

int16_t ADJUSTALTERNATEKEYFILES(const char* filename, int16_t filenamelen,
                                const char* location = nullptr, int16_t locationlen = 0,
                                int16_t* status = nullptr,
                                std::optional<int16_t> listonly = std::nullopt,
                                AltFileNameChanges* changes = nullptr);

}  // namespace keymend

#endif  // KEYMEND_ADJUST_ALTERNATE_KEYS_H_
