#include "nsk/store/host_process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

namespace nsk {
namespace {

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// From /proc/PID/stat: the state letter (field 3) and the start (field
// 22). False when the process is not there. The command name, field 2,
// stands in parentheses and may hold blanks and parentheses itself, so the
// fields are counted from the last ")".
bool ReadStat(int64_t pid, char* state, int64_t* started) {
  const std::string line = FirstLine("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (int number = 3; number <= 22 && fields >> field; ++number) {
    if (number == 3) *state = field.empty() ? '?' : field[0];
    if (number == 22) {
      const auto [end, error] =
          std::from_chars(field.data(), field.data() + field.size(), *started);
      return error == std::errc() && end == field.data() + field.size();
    }
  }
  return false;
}

}  // namespace

HostProcess ThisProcess() {
  HostProcess process;
  process.pid = getpid();
  char state = 0;
  if (!ReadStat(process.pid, &state, &process.started)) process.started = 0;
  process.boot_id = FirstLine("/proc/sys/kernel/random/boot_id");
  return process;
}

bool StillRunning(const HostProcess& process) {
  if (process.pid <= 0) return false;
  const std::string boot_id = FirstLine("/proc/sys/kernel/random/boot_id");
  if (!boot_id.empty() && !process.boot_id.empty() && boot_id != process.boot_id) return false;
  char state = 0;
  int64_t started = 0;
  if (ReadStat(process.pid, &state, &started)) {
    // A zombie has ended; only its parent has not heard of it yet.
    if (state == 'Z' || state == 'X') return false;
    return process.started == 0 || boot_id.empty() || process.boot_id.empty() ||
           started == process.started;
  }
  if (!boot_id.empty()) return false;  // /proc works, and has no such process
  return kill(static_cast<pid_t>(process.pid), 0) == 0 || errno == EPERM;
}

}  // namespace nsk
