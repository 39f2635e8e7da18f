#include "tools/alt_file_names.h"

#include <unordered_map>

#include "nsk/format/alt_key_list.h"
#include "sys/numbers.h"

namespace nskfile {

bool IsLegalAltFileName(const std::string& name) {
  // The codec owns the rule; a list of this one name asks it.
  nsk::AltKeyList one;
  one.files.push_back(name);
  int16_t item = 0;
  return nsk::CheckAltKeyListForWrite(nsk::EncodeAltKeyList(one), &item) == sys::err::kNone;
}

std::vector<size_t> EarlierNamings(const std::vector<std::string>& files,
                                   const std::string& local_node) {
  std::vector<size_t> earlier(files.size(), kNotNamedBefore);
  std::unordered_map<std::string, size_t> first;  // identity -> its first number
  for (size_t i = 0; i < files.size(); ++i) {
    auto [at, inserted] = first.emplace(nsk::AltFileIdentity(files[i], local_node), i);
    if (!inserted) earlier[i] = at->second;
  }
  return earlier;
}

}  // namespace nskfile
