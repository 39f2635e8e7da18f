#include "tools/mapped_label.h"

#include "sys/numbers.h"

namespace nskfile {
namespace {

// 21 and why, when `list` passes the limits of a label; 0 otherwise.
int16_t LimitFault(const nsk::AltKeyList& list, const std::string& bytes, std::string* why) {
  const size_t most = static_cast<size_t>(sys::kMaxAltKeyFilesInLabel);
  if (list.files.size() > most) {
    *why = "it names " + std::to_string(list.files.size()) + " alternate-key files, more than " +
           std::to_string(most);
    return sys::err::kIllegalCount;
  }
  for (const nsk::AltKey& key : list.keys) {
    if (key.file_number < 0 || static_cast<size_t>(key.file_number) >= most) {
      *why = "a key names alternate-key file " + std::to_string(key.file_number) +
             ", outside 0 to " + std::to_string(most - 1);
      return sys::err::kIllegalCount;
    }
  }
  int16_t item = 0;
  if (bytes.size() > 32767 || nsk::CheckAltKeyListForWrite(bytes, &item) != sys::err::kNone) {
    *why = "FILE_ALTERLIST_ refuses the list (error 21 in item " +
           std::to_string(sys::kItemAltKeyCount + item) + ")";
    return sys::err::kIllegalCount;
  }
  return sys::err::kNone;
}

}  // namespace

void MapLabel(const NameMap& map, const std::string& stored, MappedLabel* label) {
  label->changes.clear();
  label->bytes.clear();
  label->fault = sys::err::kNone;
  label->why.clear();
  label->damage = nsk::DecodeAltKeyList(stored, &label->list);
  if (!label->damage.empty()) {
    label->fault = sys::err::kFileBad;
    label->why = "its label is damaged (" + label->damage + ")";
    return;
  }
  std::vector<std::string>& files = label->list.files;
  std::string mapped;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!map.Map(files[i], &mapped)) continue;
    label->changes.push_back(NameChange{i, files[i], mapped, false});
    files[i] = mapped;
  }
  if (!label->changed()) return;

  std::vector<std::string>& identities = label->identities;
  identities.resize(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    identities[i] = nsk::AltFileIdentity(files[i], map.local_node());
  }
  for (NameChange& change : label->changes) {
    for (size_t j = 0; j < files.size() && !change.named_twice; ++j) {
      change.named_twice = j != change.number && identities[j] == identities[change.number];
    }
    if (change.named_twice && label->fault == sys::err::kNone) {
      label->fault = sys::err::kIllegalCount;
      label->why = "it would name " + change.new_name + " twice";
    }
  }
  label->bytes = nsk::EncodeAltKeyList(label->list);
  if (label->fault == sys::err::kNone) {
    label->fault = LimitFault(label->list, label->bytes, &label->why);
  }
}

}  // namespace nskfile
