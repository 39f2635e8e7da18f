#include "tools/label_write.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "sys/numbers.h"

namespace nskfile {

int16_t WriteAltKeyList(nsk::Labels& labels, const std::string& head, const std::string& list,
                        int16_t* error_item) {
  static const int16_t kItems[] = {sys::kItemAltKeyCount, sys::kItemAltKeyDescriptors,
                                   sys::kItemAltFileCount, sys::kItemAltFileNameLengths,
                                   sys::kItemAltFileNames};
  if (list.size() > 32767) return sys::err::kIllegalCount;
  // The procedure takes the values as words.
  std::vector<int16_t> words((list.size() + 1) / 2);
  if (!list.empty()) std::memcpy(words.data(), list.data(), list.size());
  return labels.AlterList(head.data(), static_cast<int16_t>(head.size()), kItems,
                          static_cast<int16_t>(std::size(kItems)), words.data(),
                          static_cast<int16_t>(list.size()), std::nullopt, error_item);
}

}  // namespace nskfile
