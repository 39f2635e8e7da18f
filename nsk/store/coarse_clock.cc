/*
 * Chooses once, on first use, which monotonic clock the store reads: the coarse one when its
 * reported resolution is at most kCoarsest, otherwise the precise one with resolution 0. now() and
 * resolution() both read that one cached choice, so they always agree.
 */
#include "nsk/store/coarse_clock.h"

#include <time.h>

namespace nsk {
namespace {

struct Choice {
  clockid_t id = CLOCK_MONOTONIC;
  CoarseClock::duration resolution{0};
};

Choice Choose() {
  Choice choice;
  timespec res{};
  // A failed clock_getres means no coarse clock here, so the defaults stand.
  if (clock_getres(CLOCK_MONOTONIC_COARSE, &res) == 0) {
    const CoarseClock::duration r =
        std::chrono::seconds(res.tv_sec) + std::chrono::nanoseconds(res.tv_nsec);
    if (r <= CoarseClock::kCoarsest) {
      choice.id = CLOCK_MONOTONIC_COARSE;
      choice.resolution = r;
    }
  }
  return choice;
}

const Choice& Chosen() {
  static const Choice choice = Choose();
  return choice;
}

}  // namespace

CoarseClock::time_point CoarseClock::now() noexcept {
  timespec t{};
  clock_gettime(Chosen().id, &t);
  return time_point(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
}

CoarseClock::duration CoarseClock::resolution() noexcept { return Chosen().resolution; }

}  // namespace nsk
