// The alternate-key list: items 100 to 104 of a file label, as the catalog
// stores them and as FILE_GETINFOLISTBYNAME_ and FILE_ALTERLIST_ carry them.
// This module is the one that reads and writes the layout; the tool, the
// platform's label procedures, the test fake, the tests and the benchmarks
// all go through it.
//
// One byte string of 16-bit words, little-endian (the host's order):
//
//   item  words                 meaning
//   100   word 0                N, the number of alternate keys
//   101   words 1 .. 6N         N descriptors of 6 words: key specifier, key
//                               length, key offset, key-file number, null
//                               value, attributes
//   102   next word             M, the number of alternate-key files
//   103   next M words          the byte length of each file name
//   104   then                  the M names' bytes back to back, no padding
//
// A key specifier is two characters packed in a word: "AK" is 'A' << 8 | 'K'.
// A key's file number indexes the list of files, from 0. A label written
// through FILE_ALTERLIST_ names at most sys::kMaxAltKeyFilesInLabel (100)
// files, and its key-file numbers are 0 to 99 (CheckAltKeyListForWrite);
// what is stored is read as it is, whatever it holds. A file stored
// without any of these bytes (an unstructured file, say) has N = 0 and M = 0.
#ifndef KEYMEND_NSK_FORMAT_ALT_KEY_LIST_H_
#define KEYMEND_NSK_FORMAT_ALT_KEY_LIST_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nsk {

struct AltKey {
  int16_t specifier = 0;
  int16_t length = 0;
  int16_t offset = 0;
  int16_t file_number = 0;
  int16_t null_value = 0;
  int16_t attributes = 0;
};

struct AltKeyList {
  std::vector<AltKey> keys;
  std::vector<std::string> files;
};

std::string EncodeAltKeyList(const AltKeyList& list);

// Reads `bytes`. Returns "" when they hold a whole list and nothing more
// (an empty string is a list with no keys and no files). Otherwise returns
// what is wrong, and *list holds what could be read before the damage.
std::string DecodeAltKeyList(const std::string& bytes, AltKeyList* list);

// True when `bytes` name no alternate key and no file: no bytes at all, or
// a whole list with N = 0 and M = 0. A damaged list is not empty.
bool IsEmptyAltKeyList(const std::string& bytes);

// The stored bytes of each of items 100 to 104: views into the stored
// string, which must outlive them. Each piece is clipped to what is stored,
// so that a damaged label still reads back byte for byte when the five
// items are asked for in order:
//   100  the first word: N
//   101  the next 12 * N bytes (N below 0 counts as 0)
//   102  the next word: M
//   103  the next 2 * M bytes
//   104  everything after that
// An empty string is cut as N = 0 and M = 0.
struct AltKeyItems {
  std::string_view value[5];  // items 100 to 104, in order
};
AltKeyItems CutAltKeyItems(std::string_view stored);

// 0 when `list` is a list that may be written to a label: whole, with no
// byte after the last name, every key's file number 0 to 99, at most
// sys::kMaxAltKeyFilesInLabel (100) names, every name 1 to 35 bytes and a
// full external disk-file name ([\node.]$vol.subvol.fileid). Otherwise 21
// (illegal count), with the index (0 to 4) of the first item at fault in
// *item: 1 for a key-file number out of range, 2 for more than 100 names.
// A name may stand twice: two names moved to one place are still a list
// that may be written.
int16_t CheckAltKeyListForWrite(const std::string& list, int16_t* item);

// Which file a name recorded in a label stands for, as one string to
// compare: the name in upper case, without the node part when that is
// `local_node` ("\\NODE", any case). Two recorded names stand for the same
// file exactly when their identities are equal. A name that is no legal
// full file name is its own identity, upper-cased.
std::string AltFileIdentity(std::string_view name, std::string_view local_node);

}  // namespace nsk

#endif  // KEYMEND_NSK_FORMAT_ALT_KEY_LIST_H_
