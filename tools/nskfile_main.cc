#include <unistd.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tools/line_output.h"
#include "tools/nskfile.h"

int main(int argc, char** argv) {
  // A reader that goes away is a write that fails, said and stopped at,
  // not a process killed without a word.
  std::signal(SIGPIPE, SIG_IGN);
  nskfile::LineOutput lines(STDOUT_FILENO);
  std::ostream out(&lines);
  out.exceptions(std::ios::badbit);
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    const int status = nskfile::RunNskfile(args, out, std::cerr);
    out.flush();
    return status;
  } catch (const std::ios_base::failure&) {
    std::cerr << "nskfile: cannot write to standard output (" << std::strerror(lines.error())
              << "): stopped there\n";
    return 1;
  }
}
