// nskfile's standard output is written a line at a time, as the work goes:
// a reader sees each line whole when it is done, and a reader that goes
// away (or a disk that fills) stops the command, which says so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/node_test.h"

namespace keymend {
namespace {

using ::keymend::testing::kNskfile;
using ::keymend::testing::NodeTest;

constexpr int kFiles = 300;  // more than a block of output

class NskfileOutputE2eTest : public NodeTest {
 protected:
  NskfileOutputE2eTest() {
    Nsk({"init"});
    Nsk({"create", "$DATA.SALES.H000", "--altfile", "$OLD.SALES.ALT"});
    // Names of different lengths, so that no block of output holds whole
    // lines by chance.
    CloneFile("$DATA.SALES.H000", "$DATA.SALES.H%d", 1, kFiles - 1);
    before_ = Labels();
    EXPECT_EQ(Keymend({"$DATA.SALES.*,$NEW.SALES"}).exit_status, 0);
    run_ = std::to_string(NewestRun());
  }

  // Starts nskfile `args` with standard output on `out` and standard error
  // on `err`; returns its process id.
  pid_t Start(const std::vector<std::string>& args, int out, int err) {
    std::vector<std::string> strings = {kNskfile};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::string root = "NSK_ROOT=" + node_;
    char* envp[] = {root.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  static int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Labels back as they were before the keymend run.
  int Restored() {
    int restored = 0;
    for (const auto& [name, label] : Labels()) restored += label == before_[name];
    return restored;
  }

  std::map<std::string, std::string> before_;
  std::string run_;
};

TEST_F(NskfileOutputE2eTest, EachLineReachesAPipeWholeAsItIsDone) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const int err = open("/dev/null", O_WRONLY);
  const pid_t pid = Start({"undo", run_}, out[1], err);
  close(out[1]);
  close(err);
  // Whatever the moment, what has reached the pipe is whole lines: each
  // read takes all there is, and it ends at the end of a line.
  std::string all;
  int reads = 0;
  char buffer[1 << 16];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
    ++reads;
    all.append(buffer, size_t(n));
    EXPECT_EQ(buffer[n - 1], '\n') << "read " << reads << " ends inside a line";
    if (HasFailure()) break;
  }
  close(out[0]);
  EXPECT_EQ(Wait(pid), 0);
  EXPECT_GT(all.size(), 4096u) << "too little output to show anything";
  EXPECT_EQ(Restored(), kFiles);
}

// A command stops at the first line it cannot write: nothing is done that
// nobody hears of, beyond the work of that line.
TEST_F(NskfileOutputE2eTest, AnOutputThatFailsStopsTheCommandWithAWord) {
  const struct {
    const char* what;
    const char* message;
  } outputs[] = {
      {"a pipe whose reader is gone",
       "nskfile: cannot write to standard output (Broken pipe): "
       "stopped there\n"},
      {"/dev/full",
       "nskfile: cannot write to standard output (No space left on device): "
       "stopped there\n"},
  };
  SaveCatalog("changed.db");
  for (const auto& o : outputs) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"undo", run_}, {"info", "$DATA.SALES.*"}}) {
      SCOPED_TRACE(std::string(o.what) + ": nskfile " + args[0]);
      RestoreCatalog("changed.db");
      int out = -1;
      if (std::string(o.what) == "/dev/full") {
        out = open("/dev/full", O_WRONLY);
      } else {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        close(p[0]);
        out = p[1];
      }
      const std::string err_path = dir_.path() + "/err";
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const pid_t pid = Start(args, out, err);
      close(out);
      close(err);
      EXPECT_EQ(Wait(pid), 1);
      EXPECT_EQ(testing::ReadWholeFile(err_path), o.message);
      // The undo restored the file whose line failed, and no other.
      EXPECT_EQ(Restored(), args[0] == "undo" ? 1 : 0);
    }
  }
}

}  // namespace
}  // namespace keymend
