/*
 * Records Ctrl-C presses in lock-free atomics, which a signal handler may touch;
 * InstallBreakHandler routes SIGINT to PressBreak and ignores SIGPIPE. The first press sets a
 * pending flag, which TakeBreak clears once and marks as taken; a second press exits at once.
 */
#include "nsk/process/break_key.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace nsk {
namespace {

// Lock-free atomics are the only shared state a signal handler may touch.
std::atomic<int> presses{0};
std::atomic<bool> pending{false};
std::atomic<bool> taken{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void OnInterrupt(int) { PressBreak(); }

}  // namespace

void InstallBreakHandler() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);

  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

void PressBreak() {
  // fetch_add returns the earlier count, which is 0 for the first press, so only a later press
  // exits.
  if (presses.fetch_add(1) >= 1) _exit(kBreakExitStatus);
  pending.store(true);
}

bool TakeBreak() {
  if (!pending.exchange(false)) return false;
  taken.store(true);
  return true;
}

bool BreakTaken() { return taken.load(); }

bool BreakPending() { return pending.load(); }

void ResetBreakForTesting() {
  presses.store(0);
  pending.store(false);
  taken.store(false);
}

}  // namespace nsk
