// The rules every alternate-key file name of a label keeps, as nskfile
// applies them before it writes a label (create, alter) and when it looks
// labels over (check).
//
// A name is legal when the label write takes it (the codec of
// nsk/format/alt_key_list.h decides). Two names of one label that stand for
// one file (nsk::AltFileIdentity: case ignored, this node's part or none
// alike) would make two alternate keys of the head file update one index
// file as if each had it alone.
#ifndef KEYMEND_TOOLS_ALT_FILE_NAMES_H_
#define KEYMEND_TOOLS_ALT_FILE_NAMES_H_

#include <cstddef>
#include <string>
#include <vector>

namespace nskfile {

// True when `name` may stand in a label as an alternate-key file name.
bool IsLegalAltFileName(const std::string& name);

constexpr size_t kNotNamedBefore = static_cast<size_t>(-1);

// For each name of `files`, in order, the number of the first earlier name
// that stands for the same file, or kNotNamedBefore. `local_node` is this
// node's name with its backslash, any case.
std::vector<size_t> EarlierNamings(const std::vector<std::string>& files,
                                   const std::string& local_node);

}  // namespace nskfile

#endif  // KEYMEND_TOOLS_ALT_FILE_NAMES_H_
