// A program of the build started as a child process and left running, for
// end-to-end tests that act on a process in the middle of its work: hold it,
// send it a signal, kill it, or let it finish.
//
// Its standard output goes into a pipe of 4096 bytes that nobody reads
// until Finish(): a program that writes more than that blocks in a write,
// in the middle of its run, with every write before it committed. That is
// how a test holds a process deterministically (HoldWhenBlocked).
// Header-only, as run_command.h.
#ifndef KEYMEND_TESTS_SUPPORT_RUNNING_PROGRAM_H_
#define KEYMEND_TESTS_SUPPORT_RUNNING_PROGRAM_H_

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace keymend::testing {

class RunningProgram {
 public:
  static constexpr size_t kPipeBytes = 4096;
  static constexpr size_t kLongestLine = 256;  // of the programs' output

  // Starts `argv` (argv[0] a path) with only PATH and `env` in its
  // environment, standard input from /dev/null. started() tells whether it
  // did.
  RunningProgram(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return;
    fcntl(out[1], F_SETPIPE_SZ, static_cast<int>(kPipeBytes));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> env_strings = {"PATH=/usr/bin:/bin"};
    for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
    std::vector<char*> envp, argp;
    for (std::string& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    for (std::string& s : args) argp.push_back(s.data());
    argp.push_back(nullptr);
    if (posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~RunningProgram() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {out_, err_}) {
      if (fd >= 0) close(fd);
    }
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Bytes waiting in the output pipe.
  size_t Queued() const {
    int queued = 0;
    ioctl(out_, FIONREAD, &queued);
    return static_cast<size_t>(queued);
  }

  // True once the process has ended (it is then reaped).
  bool Ended() {
    if (waited_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    status_ = status;
    waited_ = true;
    return true;
  }

  // Waits until the output pipe is all but full and the process, still
  // running, is blocked writing to it (up to 20 s). False when it ended
  // first. A write of a line waits for room for the whole line, so a pipe
  // that holds a blocked writer may lack a line's bytes of being full.
  bool HoldWhenBlocked() {
    for (int tries = 0; tries < 2000; ++tries) {
      if (Ended()) return false;
      const size_t queued = Queued();
      if (queued + kLongestLine >= kPipeBytes) {
        usleep(50000);
        if (Queued() == queued && !Ended() && BlockedWritingOutput()) return true;
      }
      usleep(10000);
    }
    return false;
  }

  // Whether the process sits in a write(2) to its standard output, as
  // /proc tells. A pipe that stayed as full for a while is not proof on a
  // loaded machine, where a commit may take longer than that. Where /proc
  // does not say, the pause alone has to do.
  bool BlockedWritingOutput() const {
    std::ifstream file("/proc/" + std::to_string(pid_) + "/syscall");
    std::string number, first_argument;
    if (!(file >> number)) return true;
    if (number != std::to_string(SYS_write)) return false;  // or "running"
    file >> first_argument;
    return first_argument == "0x1";
  }
  void Signal(int signal) { kill(pid_, signal); }

  // Kills the process with SIGKILL and reaps it.
  void Kill() {
    kill(pid_, SIGKILL);
    if (!waited_) {
      waitpid(pid_, &status_, 0);
      waited_ = true;
    }
  }

  // Reads both pipes to their end and waits for the process; returns its
  // exit status, 128 + the signal that ended it.
  int Finish(std::string* out, std::string* err) {
    for (auto [fd, text] : {std::pair{out_, out}, std::pair{err_, err}}) {
      char buffer[4096];
      ssize_t n;
      while ((n = read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, size_t(n));
      close(fd);
    }
    out_ = err_ = -1;
    if (!waited_) {
      waitpid(pid_, &status_, 0);
      waited_ = true;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  }

 private:
  pid_t pid_ = 0;
  int out_ = -1, err_ = -1;
  int status_ = 0;
  bool waited_ = false;
};

}  // namespace keymend::testing

#endif  // KEYMEND_TESTS_SUPPORT_RUNNING_PROGRAM_H_
