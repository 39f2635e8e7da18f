// A label's alternate-key list written as a Guardian program writes it:
// FILE_ALTERLIST_ (nsk::Labels::AlterList) of items 100 to 104 at once, as
// the process's user, journaled, all of it or none. The label is read
// through the same Labels first (ReadAltList), so that the write goes on
// only while nobody else has changed it since (73).
#ifndef KEYMEND_TOOLS_LABEL_WRITE_H_
#define KEYMEND_TOOLS_LABEL_WRITE_H_

#include <cstdint>
#include <string>

#include "nsk/store/labels.h"

namespace nskfile {

// Writes `list`, items 100 to 104 encoded (nsk/format/alt_key_list.h), as
// the label of `head`. Returns AlterList's error, 0 when written, with
// *error_item as it leaves it; 21 for a list too long to pass.
int16_t WriteAltKeyList(nsk::Labels& labels, const std::string& head, const std::string& list,
                        int16_t* error_item);

}  // namespace nskfile

#endif  // KEYMEND_TOOLS_LABEL_WRITE_H_
