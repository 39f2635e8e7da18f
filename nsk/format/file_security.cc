#include "nsk/format/file_security.h"

#include "nsk/format/names.h"

namespace nsk {

bool LegalOwner(const std::string& owner) {
  const size_t dot = owner.find('.');
  return dot != std::string::npos && IsLegalPart(owner.substr(0, dot), 0, NameMode::kExact) &&
         IsLegalPart(owner.substr(dot + 1), 0, NameMode::kExact);
}

bool LegalSecurity(const std::string& security) {
  if (security.size() != 4) return false;
  for (char c : UpperCase(security)) {
    if (c != 'A' && c != 'G' && c != 'O' && c != '-') return false;
  }
  return true;
}

}  // namespace nsk
