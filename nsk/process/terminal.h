// The home terminal $TERM.#HOME: a host file descriptor, normally standard
// output. Each record is written as its bytes followed by "\n".
//
// Host behaviour and what becomes of it:
//   short write      the rest is written, until the whole line is out
//   EINTR            tried again: a BREAK that interrupted the write stays
//                    pending, and the file table reports it after the
//                    record (file_table.h)
//   EAGAIN           (a non-blocking descriptor) wait until writable, then
//                    go on
//   anything else    the Guardian error of ErrorFromErrno (ENOSPC: 43,
//                    EPIPE: 201); what was written stays written
//
// When lines may wait. Somebody may be reading a terminal, a pipe or a
// socket line by line, so there each record leaves in a write(2) of its own
// as it is written. A regular file or a character device that is not a
// terminal (/dev/null) is read once the run is over: there records wait in
// the process, up to kWaitingBytes, and leave together, as through a C
// stream (on a large node one write(2) per line costs more than the line's
// search and label reads). The first line of the process still leaves at
// once, so that a descriptor that takes nothing (a full device, a file
// system without room) fails the first WRITE, as it would without waiting.
// The platform lets waiting lines out before anything that must follow
// them: before each label write (a process killed at any moment has
// reported every file it changed but at most the one at hand), before
// anything it says on standard error (which may be the same file), and as
// the process ends. A process the host kills outright (SIGKILL, a second
// Ctrl-C) loses the lines still waiting.
//
// Failures: when waiting lines leave because a WRITE needs the room, their
// failure is that WRITE's; when they leave before something else (Flush),
// the next WRITE reports the failure and is not written. Bytes the host did
// not take stay waiting, so a WRITE tried again goes on where it stopped.
#ifndef KEYMEND_NSK_PROCESS_TERMINAL_H_
#define KEYMEND_NSK_PROCESS_TERMINAL_H_

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

#include "nsk/process/out_file.h"

namespace nsk {

// The host's write(2), replaceable so that tests can make writes short or
// fail with a chosen errno.
using HostWrite = ssize_t (*)(int fd, const void* data, size_t size);

// Whether lines written to `fd` may wait: a regular file, or a character
// device that is not a terminal. False for anything else and for a
// descriptor that is not open.
bool OutputMayWait(int fd);

// The process's one stream to its home terminal: every open of $TERM.#HOME
// writes through it, so lines leave in the order they were written.
class TerminalOutput {
 public:
  static constexpr size_t kWaitingBytes = 64 * 1024;

  // `may_wait`: lines wait as described above; otherwise each leaves at
  // once. `host_write` nullptr: write(2).
  TerminalOutput(int fd, HostWrite host_write, bool may_wait);
  ~TerminalOutput();

  // Writes one record: 0, or the Guardian error.
  int16_t WriteLine(const char* data, int count);

  // Lets every waiting line out now. A failure is returned and also kept for
  // the next WriteLine, which reports it instead of writing.
  int16_t Flush();

  bool may_wait() const { return may_wait_; }
  size_t waiting() const { return waiting_.size(); }

 private:
  // Writes `size` bytes; *done gets how many the host took.
  int16_t WriteAll(const char* data, size_t size, size_t* done);
  int16_t WriteWaiting();

  int fd_;
  HostWrite write_;
  bool may_wait_;
  std::string waiting_;
  bool first_out_ = false;    // a line has left: the next ones may wait
  int16_t failed_flush_ = 0;  // a Flush failure not yet reported by a WRITE
};

class Terminal : public OutFile {
 public:
  // A terminal of its own, each line leaving at once.
  explicit Terminal(int fd, HostWrite host_write = nullptr);
  // One more open of the process's terminal. REQUIRES: `output` outlives it.
  explicit Terminal(TerminalOutput* output) : output_(output) {}

  int16_t WriteRecord(const char* data, int count) override;

 private:
  std::unique_ptr<TerminalOutput> own_;
  TerminalOutput* output_;
};

}  // namespace nsk

#endif  // KEYMEND_NSK_PROCESS_TERMINAL_H_
