// BREAK (Ctrl-C) during a run: the run stops after a whole file, the line of
// every file it adjusted is out, every label is either as it was or fully
// adjusted, the process exits 130 and says so, and a second run finishes the
// rest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "nsk/process/exit_status.h"
#include "tests/support/node_test.h"
#include "tests/support/running_keymend.h"

namespace keymend {
namespace {

using ::keymend::testing::CommandResult;
using ::keymend::testing::RunLine;
using ::keymend::testing::RunningKeymend;

constexpr int kHeadFiles = 400;

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class BreakE2eTest : public ::keymend::testing::NodeTest {
 protected:
  BreakE2eTest() {
    Nsk({"init"});
    Nsk({"volume", "add", "$OLD", "$NEW"});
    Nsk({"create", "$NEW.SALES.H0", "--altfile", "$OLD.SALES.ALTA", "--altfile",
         "$OLD.SALES.ALTB"});
    // Clone the head file many times in one transaction: one process per
    // file would take far longer than the run itself.
    CloneFile("$NEW.SALES.H0", "$NEW.SALES.H%03d", 1, kHeadFiles - 1);
  }

  // Labels fully adjusted; fails the test on a label half adjusted or
  // neither old nor new.
  int Adjusted() {
    int adjusted = 0, old = 0;
    for (const auto& [name, label] : Labels()) {
      const bool a = label.find("$NEW.SALES.ALTA") != std::string::npos;
      const bool b = label.find("$NEW.SALES.ALTB") != std::string::npos;
      EXPECT_EQ(a, b) << "half adjusted: " << label;
      if (a && b) ++adjusted;
      if (label.find("$OLD.SALES.ALTA") != std::string::npos &&
          label.find("$OLD.SALES.ALTB") != std::string::npos) {
        ++old;
      }
    }
    EXPECT_EQ(adjusted + old, kHeadFiles);
    return adjusted;
  }
};

TEST_F(BreakE2eTest, StopsAfterAWholeFileAndLosesNothing) {
  // A small pipe that nobody reads makes the run block in a write, so the
  // BREAK arrives in the middle of it, deterministically.
  RunningKeymend run(node_, "$NEW.SALES.*,$NEW.SALES");
  ASSERT_TRUE(run.WaitForQueued(3500)) << "the run ended before BREAK";
  run.Break();
  std::string out, err;
  EXPECT_EQ(run.Finish(&out, &err), nsk::kBreakExitStatus);
  const int reported = Count(out, "  modified\n");
  // The run names itself: what it changed is undone in one command.
  EXPECT_EQ(err, "keymend: stopped by BREAK\n" + RunLine(NewestRun(), reported));

  EXPECT_GT(reported, 0);
  EXPECT_LT(reported, kHeadFiles) << "the BREAK came too late to test anything";
  // The line of the file at hand is out before the run stops.
  EXPECT_EQ(Adjusted(), reported);

  // A second run finishes the rest and says OK for the files already done.
  const CommandResult second = Keymend({"$NEW.SALES.*,$NEW.SALES"});
  EXPECT_EQ(second.exit_status, 0);
  EXPECT_EQ(Count(second.out, "  OK\n"), reported);
  EXPECT_EQ(Count(second.out, "  modified\n"), kHeadFiles - reported);
}

TEST_F(BreakE2eTest, AtRandomMomentsEveryModifiedLineIsALabelChanged) {
  SaveCatalog("before.db");
  std::mt19937 random(20261212);
  int stopped = 0;
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    RestoreCatalog("before.db");
    const int delay_us = std::uniform_int_distribution<int>(0, 60000)(random);
    RunningKeymend run(node_, "$NEW.SALES.*,$NEW.SALES");
    usleep(delay_us);
    run.Break();
    std::string out, err;
    const int status = run.Finish(&out, &err);
    const int reported = Count(out, "  modified\n");
    if (status == 0) {
      // The run was over before the BREAK reached it.
      EXPECT_EQ(reported, kHeadFiles);
      EXPECT_EQ(err, RunLine(NewestRun(), kHeadFiles));
    } else if (status == RunningKeymend::kSignalled) {
      // Before the launcher took over: nothing was done.
      EXPECT_EQ(out, "");
    } else {
      ++stopped;
      EXPECT_EQ(status, nsk::kBreakExitStatus);
      EXPECT_EQ(err, "keymend: stopped by BREAK\n" +
                         (reported > 0 ? RunLine(NewestRun(), reported) : std::string()));
    }
    EXPECT_EQ(Adjusted(), reported);
  }
  RecordProperty("trials_stopped_by_break", stopped);
  EXPECT_GT(stopped, 0) << "no BREAK arrived during a run";
}

TEST_F(BreakE2eTest, DuringTheBannerNothingIsVisited) {
  // The pipe is full before the program writes: its first line, the banner,
  // blocks, and the BREAK arrives there.
  RunningKeymend run(node_, "$NEW.SALES.*,$NEW.SALES", 4096);
  usleep(200000);
  ASSERT_FALSE(run.Ended()) << "the banner did not block";
  run.Break();
  std::string out, err;
  EXPECT_EQ(run.Finish(&out, &err), nsk::kBreakExitStatus);
  EXPECT_EQ(err, "keymend: stopped by BREAK\n");
  ASSERT_GE(out.size(), 4096u);
  const std::string written = out.substr(4096);
  EXPECT_EQ(written.rfind("KEYMEND (201)", 0), 0u) << written;
  EXPECT_EQ(Count(written, "\n"), 1) << "only the banner line: " << written;
  EXPECT_EQ(Adjusted(), 0);
}

}  // namespace
}  // namespace keymend
