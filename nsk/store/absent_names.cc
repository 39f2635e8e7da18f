#include "nsk/store/absent_names.h"

#include <tuple>

namespace nsk {
namespace {

auto Order(const FileKey& k) { return std::tie(k.volume, k.subvolume, k.file); }

}  // namespace

void AbsentNames::Learn(uint64_t generation, const FileKey& low, const FileKey* high) {
  Stretch& s = stretches_[next_];
  next_ = (next_ + 1) % kStretches;
  s.known = true;
  s.generation = generation;
  s.low = low;
  s.bounded = high != nullptr;
  if (s.bounded) s.high = *high;
}

bool AbsentNames::Holds(uint64_t generation, const FileKey& key) const {
  for (const Stretch& s : stretches_) {
    if (!s.known || s.generation != generation || Order(key) < Order(s.low)) continue;
    if (!s.bounded || Order(key) < Order(s.high)) return true;
  }
  return false;
}

}  // namespace nsk
