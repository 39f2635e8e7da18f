#include "tools/line_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nskfile {

LineOutput::int_type LineOutput::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
  }
  const char ch = traits_type::to_char_type(c);
  pending_ += ch;
  if (ch == '\n' && !WritePending(false)) return traits_type::eof();
  return error_ == 0 ? c : traits_type::eof();
}

std::streamsize LineOutput::xsputn(const char* data, std::streamsize count) {
  if (error_ != 0) return 0;
  pending_.append(data, static_cast<size_t>(count));
  if (std::memchr(data, '\n', static_cast<size_t>(count)) != nullptr && !WritePending(false)) {
    return 0;
  }
  return count;
}

int LineOutput::sync() { return WritePending(true) ? 0 : -1; }

bool LineOutput::WritePending(bool all) {
  if (error_ != 0) return false;
  const size_t end = all ? pending_.size() : pending_.rfind('\n') + 1;
  size_t done = 0;
  while (done < end) {
    const ssize_t n = ::write(fd_, pending_.data() + done, end - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  pending_.erase(0, end);
  return true;
}

}  // namespace nskfile
