#include "nsk/process/terminal.h"

#include <errno.h>
#include <poll.h>
#include <sys/stat.h>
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

// Lines up to this long, newline included, need no allocation when they
// leave at once.
constexpr size_t kSmallLine = 512;

}  // namespace

bool OutputMayWait(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (S_ISREG(st.st_mode)) return true;
  return S_ISCHR(st.st_mode) && isatty(fd) == 0;
}

TerminalOutput::TerminalOutput(int fd, HostWrite host_write, bool may_wait)
    : fd_(fd), write_(host_write != nullptr ? host_write : &RealWrite), may_wait_(may_wait) {
  if (may_wait_) waiting_.reserve(kWaitingBytes);
}

// Whoever ends the process flushes first (the launcher); this only keeps a
// terminal dropped without that from losing its lines.
TerminalOutput::~TerminalOutput() { WriteWaiting(); }

int16_t TerminalOutput::WriteAll(const char* data, size_t size, size_t* done) {
  *done = 0;
  int zero_writes = 0;
  while (*done < size) {
    const ssize_t n = write_(fd_, data + *done, size - *done);
    if (n > 0) {
      *done += static_cast<size_t>(n);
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

int16_t TerminalOutput::WriteWaiting() {
  if (waiting_.empty()) return err::kNone;
  size_t done = 0;
  const int16_t error = WriteAll(waiting_.data(), waiting_.size(), &done);
  waiting_.erase(0, done);
  return error;
}

int16_t TerminalOutput::Flush() {
  const int16_t error = WriteWaiting();
  if (error != err::kNone) failed_flush_ = error;
  return error;
}

int16_t TerminalOutput::WriteLine(const char* data, int count) {
  const size_t size = static_cast<size_t>(count) + 1;
  if (may_wait_ && first_out_) {
    if (failed_flush_ != err::kNone) {
      const int16_t error = failed_flush_;
      failed_flush_ = err::kNone;
      return error;
    }
    if (waiting_.size() + size > kWaitingBytes) {
      if (int16_t error = WriteWaiting()) return error;
    }
    if (size <= kWaitingBytes) {
      waiting_.append(data, static_cast<size_t>(count));
      waiting_.push_back('\n');
      return err::kNone;
    }
    // A line longer than the whole buffer leaves at once, after the lines
    // before it.
  }
  // One buffer, so that the line and its newline normally leave in one call
  // and reach a pipe reader whole. A line of the usual length is put
  // together on the stack: no allocation per line.
  char small[kSmallLine];
  std::string large;
  char* line = small;
  if (size > sizeof small) {
    large.resize(size);
    line = large.data();
  }
  if (count > 0) std::memcpy(line, data, static_cast<size_t>(count));
  line[count] = '\n';
  size_t done = 0;
  const int16_t error = WriteAll(line, size, &done);
  if (error == err::kNone) first_out_ = true;
  return error;
}

Terminal::Terminal(int fd, HostWrite host_write)
    : own_(std::make_unique<TerminalOutput>(fd, host_write, false)), output_(own_.get()) {}

int16_t Terminal::WriteRecord(const char* data, int count) {
  return output_->WriteLine(data, count);
}

}  // namespace nsk
