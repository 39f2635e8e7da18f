// The clock that times the store's read snapshots: a steady clock that is
// cheap to read.
//
// Why: the read path asks the time for nearly every lookup (is the page
// still young enough?), a million times and more in a large search, and
// steady_clock's reading costs more than the lookup it guards on a virtual
// machine. CLOCK_MONOTONIC_COARSE is the time of the last timer tick, read
// from memory.
//
// The price: a reading may lag the true time by up to resolution(). An
// age measured between two readings is then off by at most that much
// either way, so a caller that must not let a snapshot outlive a bound
// compares the measured age with AgeLimit(bound) = bound - resolution().
// Where the coarse clock is missing or coarser than kCoarsest, the precise
// monotonic clock is read instead and resolution() is 0.
#ifndef KEYMEND_NSK_STORE_COARSE_CLOCK_H_
#define KEYMEND_NSK_STORE_COARSE_CLOCK_H_

#include <chrono>

namespace nsk {

struct CoarseClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<CoarseClock>;
  static constexpr bool is_steady = true;
  static constexpr duration kCoarsest = std::chrono::milliseconds(10);

  static time_point now() noexcept;
  // How far a reading may lag the true time.
  static duration resolution() noexcept;
  // The largest measured age that proves a true age of at most `bound`.
  static duration AgeLimit(duration bound) noexcept { return bound - resolution(); }
};

}  // namespace nsk

#endif  // KEYMEND_NSK_STORE_COARSE_CLOCK_H_
