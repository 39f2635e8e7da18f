#include "nsk/store/absent_names.h"

#include <tuple>

namespace nsk {
namespace {

auto Order(const FileKey& k) { return std::tie(k.volume, k.subvolume, k.file); }

}  // namespace

void AbsentNames::Learn(uint64_t generation, const FileKey& low, const FileKey* high) {
  known_ = true;
  generation_ = generation;
  low_ = low;
  bounded_ = high != nullptr;
  if (bounded_) high_ = *high;
}

bool AbsentNames::Holds(uint64_t generation, const FileKey& key) const {
  if (!known_ || generation != generation_) return false;
  if (Order(key) < Order(low_)) return false;
  return !bounded_ || Order(key) < Order(high_);
}

}  // namespace nsk
