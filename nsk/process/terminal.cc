#include "nsk/process/terminal.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "nsk/store/host_errors.h"

namespace nsk {
namespace {

ssize_t RealWrite(int fd, const void* data, size_t size) { return ::write(fd, data, size); }

// A write(2) that reports no progress and no error would make the loop spin;
// after this many in a row the terminal is taken to be broken.
constexpr int kMaxZeroWrites = 16;

// Lines up to this long, newline included, need no allocation.
constexpr size_t kSmallLine = 512;

}  // namespace

Terminal::Terminal(int fd, HostWrite host_write)
    : fd_(fd), write_(host_write != nullptr ? host_write : &RealWrite) {}

int16_t Terminal::WriteRecord(const char* data, int count) {
  // One buffer, so that the line and its newline normally leave in one call
  // and reach a pipe reader whole. A line of the usual length is put
  // together on the stack: no allocation per line.
  char small[kSmallLine];
  std::string large;
  const size_t size = static_cast<size_t>(count) + 1;
  char* line = small;
  if (size > sizeof small) {
    large.resize(size);
    line = large.data();
  }
  if (count > 0) std::memcpy(line, data, static_cast<size_t>(count));
  line[count] = '\n';
  size_t done = 0;
  int zero_writes = 0;
  while (done < size) {
    const ssize_t n = write_(fd_, line + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      zero_writes = 0;
      continue;
    }
    if (n == 0) {
      if (++zero_writes >= kMaxZeroWrites) return err::kDiskIo;
      continue;
    }
    const int error = errno;
    // A BREAK that interrupts a blocked write stays pending: the record
    // is finished first, and the file table reports the BREAK after it. A
    // second Ctrl-C ends a process whose reader never reads again.
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      pollfd writable = {fd_, POLLOUT, 0};
      poll(&writable, 1, -1);
      continue;
    }
    const int16_t guardian = ErrorFromErrno(error);
    return guardian != err::kNone ? guardian : err::kDiskIo;
  }
  return err::kNone;
}

}  // namespace nsk
