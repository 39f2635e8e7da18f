// A file name in the internal form of the older procedures: three 8-byte
// fields (volume, subvolume, file id), each left-justified and padded with
// blanks, read back as text.
#include <cstring>
#include <string>
#include <string_view>

#include "nsk/format/names.h"

namespace nsk {

bool OldFileNameText(const int16_t* oldfilename, std::string* out) {
  char bytes[24];
  std::memcpy(bytes, oldfilename, sizeof bytes);

  // One 8-byte field: its text up to the first blank, which must be followed
  // by blanks only. False for a field with a blank inside its text.
  auto field = [&bytes](int index, std::string* text) {
    const char* f = bytes + 8 * index;
    size_t end = 0;
    while (end < 8 && f[end] != ' ') ++end;
    for (size_t i = end; i < 8; ++i) {
      if (f[i] != ' ') return false;
    }
    *text = UpperCase(std::string_view(f, end));
    return true;
  };

  std::string volume, subvolume, file;
  if (!field(0, &volume) || !IsLegalPart(volume, '$', NameMode::kExact)) return false;
  if (!field(1, &subvolume)) return false;
  std::string name = volume;
  if (!subvolume.empty()) {
    const bool qualifier = subvolume[0] == '#';
    if (!IsLegalPart(subvolume, qualifier ? '#' : 0, NameMode::kExact)) return false;
    name += '.';
    name += subvolume;
    // A third field that is no file id (a terminal's IN name, say) is
    // dropped: what remains is still a usable volume and subvolume.
    if (!qualifier && field(2, &file) && IsLegalPart(file, 0, NameMode::kExact)) {
      name += '.';
      name += file;
    }
  } else if (!field(2, &file) || !file.empty()) {
    return false;
  }
  *out = std::move(name);
  return true;
}

}  // namespace nsk
