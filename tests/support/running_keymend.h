// keymend started as the real binary with its standard output and standard
// error on pipes that the test reads when it chooses: a small output pipe
// that nobody reads makes the run block in a write, where a test can press
// BREAK, close the pipe or kill the process, deterministically.
#ifndef KEYMEND_TESTS_SUPPORT_RUNNING_KEYMEND_H_
#define KEYMEND_TESTS_SUPPORT_RUNNING_KEYMEND_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_command.h"

namespace keymend::testing {

class RunningKeymend {
 public:
  static constexpr int kSignalled = -2;

  // `filler` bytes are put into the output pipe first (a pipe of 4096
  // bytes), so that a full pipe makes the program's first write block.
  // `env` is added to NSK_ROOT and PATH.
  RunningKeymend(const std::string& node, const std::string& parameters, size_t filler = 0,
                 const std::map<std::string, std::string>& env = {}) {
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    fcntl(out[1], F_SETPIPE_SZ, 4096);
    if (filler > 0) {
      EXPECT_EQ(write(out[1], std::string(filler, '#').data(), filler), ssize_t(filler));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> strings = {"NSK_ROOT=" + node, "PATH=/usr/bin:/bin"};
    for (const auto& [name, value] : env) strings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& s : strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string arg0 = kKeymend, arg1 = parameters;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }

  // Bytes waiting in the output pipe.
  int Queued() const {
    int queued = 0;
    ioctl(out_, FIONREAD, &queued);
    return queued;
  }
  // Waits (at most ten seconds) until the output pipe holds `bytes`; false
  // when the process ended first or the time ran out.
  bool WaitForQueued(int bytes) {
    for (int tries = 0; tries < 1000 && Queued() < bytes; ++tries) {
      if (Ended()) return false;
      usleep(10000);
    }
    return Queued() >= bytes;
  }
  bool Ended() {
    int status = 0;
    if (waited_) return true;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    status_ = status;
    waited_ = true;
    return true;
  }
  void Break() { kill(pid_, SIGINT); }
  void Kill() { kill(pid_, SIGKILL); }
  // Closes the reading end of the output pipe, as `| head` does when it has
  // what it wants; what was queued is read first, into *out.
  void CloseOutput(std::string* out) {
    fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
    ReadToEnd(out_, out);
    close(out_);
    out_ = -1;
  }

  // Reads both pipes to their end and waits for the process; returns its
  // exit status (-1 when it did not exit).
  int Finish(std::string* out, std::string* err) {
    for (auto [fd, text] : {std::pair{out_, out}, std::pair{err_, err}}) {
      if (fd < 0) continue;
      ReadToEnd(fd, text);
      close(fd);
    }
    out_ = err_ = -1;
    if (!waited_) waitpid(pid_, &status_, 0);
    waited_ = true;
    // Ctrl-C before the process set up its handler ends it as Unix does,
    // which a shell reports as 130 too.
    if (WIFSIGNALED(status_) && WTERMSIG(status_) == SIGINT) return kSignalled;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  // Reads until the end of the pipe, or, when it does not block, until it
  // is empty.
  static void ReadToEnd(int fd, std::string* text) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, size_t(n));
  }

  pid_t pid_ = 0;
  int out_ = -1, err_ = -1;
  int status_ = 0;
  bool waited_ = false;
};

}  // namespace keymend::testing

#endif  // KEYMEND_TESTS_SUPPORT_RUNNING_KEYMEND_H_
