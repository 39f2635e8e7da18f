// A process of the host as the journal records it, so that another process
// can tell later whether it still runs.
//
// A process id alone does not say that: the kernel hands ids out again,
// and after a reboot every id starts over. So a process is named by three
// things, read from Linux's /proc:
//
//   pid      its process id
//   started  when it started, in clock ticks after the host booted (field
//            22 of /proc/PID/stat): another process that gets the same id
//            later started later
//   boot_id  the host's boot (/proc/sys/kernel/random/boot_id): after a
//            reboot no process of before runs
//
// A process runs while its id names a live process (not a zombie) that
// started at that same tick, in the same boot.
#ifndef KEYMEND_NSK_STORE_HOST_PROCESS_H_
#define KEYMEND_NSK_STORE_HOST_PROCESS_H_

#include <cstdint>
#include <string>

namespace nsk {

struct HostProcess {
  int64_t pid = 0;
  int64_t started = 0;  // clock ticks after boot; 0 when it could not be read
  std::string boot_id;  // "" when it could not be read
};

// This process.
HostProcess ThisProcess();

// True while `process` runs. When /proc cannot tell (its start or the
// boot is not known), a process whose id is alive is taken to run: a run
// is never taken for over while it may still be going.
bool StillRunning(const HostProcess& process);

}  // namespace nsk

#endif  // KEYMEND_NSK_STORE_HOST_PROCESS_H_
