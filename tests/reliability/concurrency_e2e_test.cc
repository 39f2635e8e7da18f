// Two keymend runs with different locations over overlapping templates, and
// nskfile creating and purging files, all at once on one node: nothing
// crashes, a lock shows at most as a reported error number, no run reports
// a name twice, and every label ends in one valid state.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/node_test.h"

namespace keymend {
namespace {

using ::keymend::testing::CommandResult;
using ::keymend::testing::NodeTest;
using ::keymend::testing::ReadWholeFile;
using ::keymend::testing::ReportedName;
using ::keymend::testing::ReportedOutcome;

constexpr int kSalesFiles = 2000;  // matched by both runs; enough that the creator overlaps them
constexpr int kOtherFiles = 400;  // matched by the second run only

class ConcurrencyE2eTest : public NodeTest {
 protected:
  ConcurrencyE2eTest() {
    Nsk({"init"});
    Nsk({"volume", "add", "$NEW"});
    Nsk({"create", "$NEW.SALES.H0", "--altfile", "$OLD.SALES.ALTA", "--altfile",
         "$OLD.SALES.ALTB"});
    Clone("$NEW", "SALES", "H", kSalesFiles - 1);
    Clone("$NEW", "OTHER", "G", kOtherFiles);
  }
  // `count` copies of $NEW.SALES.H0 named `prefix`1 ... in one transaction.
  void Clone(const std::string& volume, const std::string& subvolume, const std::string& prefix,
             int count) {
    CloneFile("$NEW.SALES.H0", volume + "." + subvolume + "." + prefix + "%d", 1, count);
  }
  // Starts keymend with `parameters`, its output into `out`.
  pid_t Start(const std::string& parameters, const std::string& out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (out + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string root = "NSK_ROOT=" + node_, path = "PATH=/usr/bin:/bin";
    char* envp[] = {root.data(), path.data(), nullptr};
    std::string arg0 = testing::kKeymend, arg1 = parameters;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
};

TEST_F(ConcurrencyE2eTest, TwoRunsAndACreatorShareTheNode) {
  const struct {
    std::string parameters;
    std::string location;
    int files;  // that exist throughout the run
  } runs[] = {
      {"$NEW.SALES.H*,$LOCA.SALES", "$LOCA.SALES", kSalesFiles},
      {"$NEW.*.*,$LOCB.SALES", "$LOCB.SALES", kSalesFiles + kOtherFiles},
  };
  std::vector<pid_t> pids;
  for (size_t i = 0; i < 2; ++i) {
    pids.push_back(Start(runs[i].parameters, dir_.path() + "/run" + std::to_string(i)));
  }
  // Files that come and go among those the runs visit, until both end.
  std::vector<int> status(2, -1);
  int made = 0;
  for (int running = 2; running > 0;) {
    const std::string name = "$NEW.SALES.HT" + std::to_string(made);
    Nsk({"create", name, "--altfile", "$OLD.SALES.ALTA", "--altfile", "$OLD.SALES.ALTB"});
    if (made >= 2) Nsk({"purge", "$NEW.SALES.HT" + std::to_string(made - 2)});
    ++made;
    running = 0;
    for (size_t i = 0; i < 2; ++i) {
      if (status[i] == -1) {
        int s = 0;
        if (waitpid(pids[i], &s, WNOHANG) == pids[i]) {
          status[i] = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
        } else {
          ++running;
        }
      }
    }
  }
  RecordProperty("files_created_and_purged", made);
  EXPECT_GE(made, 2) << "the runs ended before the creator had done anything";

  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(runs[i].parameters);
    const std::string out = ReadWholeFile(dir_.path() + "/run" + std::to_string(i));
    EXPECT_TRUE(status[i] == 0 || status[i] == 1) << "exit " << status[i];
    const std::string err = ReadWholeFile(dir_.path() + "/run" + std::to_string(i) + ".err");
    std::set<std::string> seen;
    int lasting = 0, modified = 0;
    const std::vector<std::string> lines = testing::Lines(out);
    ASSERT_GE(lines.size(), 2u);
    for (size_t k = 2; k < lines.size(); ++k) {
      const std::string name = ReportedName(lines[k]);
      const std::string outcome = ReportedOutcome(lines[k]);
      EXPECT_FALSE(name.empty()) << "not a report line: " << lines[k];
      EXPECT_TRUE(seen.insert(name).second) << "reported twice: " << name;
      const bool comes_and_goes = name.rfind("$NEW.SALES.HT", 0) == 0;
      if (!comes_and_goes) ++lasting;
      if (outcome == "modified") ++modified;
      // A file purged after the search found it is gone (11); a lock held
      // too long shows as 40; a label the other run changed between this
      // run's read and its write is left to it (73). Nothing else may fail.
      EXPECT_TRUE(outcome == "modified" || outcome == "OK" ||
                  (comes_and_goes && outcome == " in error: 11") || outcome == " in error: 40" ||
                  outcome == " in error: 73")
          << lines[k];
    }
    EXPECT_EQ(lasting, runs[i].files) << "a file that was there throughout was not visited";
    // Standard error names the run and nothing else.
    if (modified == 0) {
      EXPECT_EQ(err, "");
    } else {
      const std::string prefix = "keymend: run ";
      const std::string id = err.rfind(prefix, 0) == 0 ? err.substr(prefix.size()) : "";
      EXPECT_EQ(err, testing::RunLine(std::atoll(id.c_str()), modified));
    }
  }

  // Every label names its two files in one place: where it was, or where
  // one of the runs put it.
  for (const auto& [name, label] : Labels()) {
    if (name.rfind("$NEW.", 0) != 0) continue;
    bool valid = false;
    for (const char* place : {"$OLD.SALES", "$LOCA.SALES", "$LOCB.SALES"}) {
      const std::string p = place;
      if (label.find("\"altfiles\":[\"" + p + ".ALTA\",\"" + p + ".ALTB\"]") != std::string::npos) {
        valid = true;
      }
    }
    EXPECT_TRUE(valid) << label;
    EXPECT_EQ(label.find("damaged"), std::string::npos) << label;
  }
  EXPECT_EQ(Sql("PRAGMA integrity_check;"), "ok\n");
}

}  // namespace
}  // namespace keymend
