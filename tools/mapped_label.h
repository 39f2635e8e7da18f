// One label's alternate-key list with its names mapped by a NameMap, and
// what stops it from being written: what remap and dup --map-names decide
// for each head file before they write.
//
// Only the names change; the key descriptors, their file numbers and the
// order of the names stay. A name the rules leave alone keeps its bytes as
// recorded. A mapped list may not be written when
//   - the stored list does not decode (59, as keymend calls a damaged label);
//   - it would name one file twice (AltFileIdentity), through a name that
//     changed: two keys' records in one file. Names that were recorded
//     twice already are not the mapping's doing and do not stop it;
//   - it passes the limits of a label: more than sys::kMaxAltKeyFilesInLabel
//     files, a key-file number outside 0 to one below that, or a list
//     FILE_ALTERLIST_ refuses (nsk::CheckAltKeyListForWrite): 21, as the
//     write would answer.
#ifndef KEYMEND_TOOLS_MAPPED_LABEL_H_
#define KEYMEND_TOOLS_MAPPED_LABEL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "nsk/format/alt_key_list.h"
#include "tools/name_map.h"

namespace nskfile {

struct NameChange {
  size_t number = 0;     // the alternate-key file's number, from 0
  std::string old_name;  // as recorded
  std::string new_name;
  bool named_twice = false;  // the new name stands for a file the list names again
};

struct MappedLabel {
  nsk::AltKeyList list;             // the list as mapped; as far as it decoded when damaged
  std::string bytes;                // `list` encoded, when a name changed; as it would be written
  std::vector<NameChange> changes;  // in the order of the list
  std::string damage;               // why the stored list does not decode; "" when it does
  int16_t fault = 0;                // 0, or the error that keeps the mapped list from being written
  std::string why;                  // what `fault` means for this list, for a line; "" with 0
  std::vector<std::string> identities;  // scratch of MapLabel: each name's AltFileIdentity

  bool changed() const { return !changes.empty(); }
};

// Maps the names of `stored` (items 100 to 104 as stored) into *label,
// whose storage is reused from head file to head file. A list with no
// change has no fault but damage.
void MapLabel(const NameMap& map, const std::string& stored, MappedLabel* label);

}  // namespace nskfile

#endif  // KEYMEND_TOOLS_MAPPED_LABEL_H_
