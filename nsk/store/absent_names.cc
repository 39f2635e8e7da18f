/*
 * Keeps a ring of kStretches stretches: Learn overwrites the oldest slot in turn, and Holds scans
 * every slot for one of the same generation whose range, low inclusive and high exclusive,
 * contains the key.
 */
#include "nsk/store/absent_names.h"

namespace nsk {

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
    if (!s.known || s.generation != generation || CompareKeys(key, s.low) < 0) continue;
    if (!s.bounded || CompareKeys(key, s.high) < 0) return true;
  }
  return false;
}

}  // namespace nsk
