// nskfile's standard output, a line at a time.
//
// Each line goes to the host as soon as it is whole, in one write(2), so
// that whoever reads it (a pipe, a person watching, the log of a run that
// was killed) has a line for every piece of work done so far: an undo that
// is killed loses at most the line of the file at hand, never a buffer of
// lines about labels already restored.
//
// A write that fails (the reader went away: EPIPE, once SIGPIPE is
// ignored; a full disk: ENOSPC) fails the stream, and a stream told to
// throw on badbit then ends the command where it is: nobody is left to hear
// what it does next. error() keeps the errno for the message.
#ifndef KEYMEND_TOOLS_LINE_OUTPUT_H_
#define KEYMEND_TOOLS_LINE_OUTPUT_H_

#include <streambuf>
#include <string>

namespace nskfile {

class LineOutput : public std::streambuf {
 public:
  // REQUIRES: `fd` stays open while this object writes to it.
  explicit LineOutput(int fd) : fd_(fd) {}

  // The errno of the write that failed; 0 while none has.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;
  // Writes a line begun but not ended.
  int sync() override;

 private:
  // Writes what is pending up to and including its last newline, or all of
  // it with `all`. False when a write failed, now or before.
  bool WritePending(bool all);

  int fd_;
  int error_ = 0;
  std::string pending_;
};

}  // namespace nskfile

#endif  // KEYMEND_TOOLS_LINE_OUTPUT_H_
