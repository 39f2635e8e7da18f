// Runs that begin and end, through the real binaries: how each run ended
// as history shows it, and what undo and forgetting do with a run that is
// still going, with an undo that was killed half way, and with two undos of
// one run at once. A process is held in the middle of its work by an output
// pipe that nobody reads (running_program.h).
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "nsk/process/exit_status.h"
#include "tests/support/node_test.h"
#include "tests/support/running_program.h"

namespace keymend {
namespace {

using ::keymend::testing::CommandResult;
using ::keymend::testing::Lines;
using ::keymend::testing::RunningProgram;

constexpr int kHeadFiles = 400;
const char kRepair[] = "$NEW.SALES.*,$NEW.SALES";

class RunLifeE2eTest : public ::keymend::testing::NodeTest {
 protected:
  RunLifeE2eTest() {
    Nsk({"init"});
    Nsk({"volume", "add", "$OLD", "$NEW"});
    Nsk({"create", "$NEW.SALES.H0", "--altfile", "$OLD.SALES.ALTA", "--altfile",
         "$OLD.SALES.ALTB"});
    CloneFile("$NEW.SALES.H0", "$NEW.SALES.H%03d", 1, kHeadFiles - 1);
    // The journal starts empty: the run that made the fixture is gone.
    Nsk({"history", "--forget-before", "9999-12-31"});
    restored_ = RawLabels();
  }

  // Items 100 to 104 of every file, as stored, in hexadecimal.
  std::string RawLabels() {
    return Sql("SELECT volume, subvolume, fileid, hex(altlist) FROM files ORDER BY 1, 2, 3;");
  }
  // The files whose labels differ between two RawLabels().
  static int Differing(const std::string& a, const std::string& b) {
    const std::vector<std::string> x = Lines(a), y = Lines(b);
    int differing = x.size() > y.size() ? x.size() - y.size() : y.size() - x.size();
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) differing += x[i] != y[i];
    return differing;
  }
  std::string Number(const std::string& query) {
    std::string text = Sql(query);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // The newest run of the journal, "" when there is none.
  std::string NewestRun() { return Number("SELECT max(id) FROM runs;"); }
  int Entries(const std::string& run) {
    return std::stoi(Number("SELECT count(*) FROM journal WHERE run = " + run + ";"));
  }
  // The line history shows for `run`, "" when it shows none.
  std::string HistoryLine(const std::string& run) {
    for (const std::string& line : Lines(Nsk({"history"}).out)) {
      if (line.rfind("run " + run + "  ", 0) == 0) return line;
    }
    return "";
  }

  RunningProgram Start(const std::string& program, const std::vector<std::string>& words) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), words.begin(), words.end());
    return RunningProgram(argv, {{"NSK_ROOT", node_}});
  }

  // A repair, finished; its run.
  std::string Repair() {
    const CommandResult r = Keymend({kRepair});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return NewestRun();
  }

  std::string restored_;
};

TEST_F(RunLifeE2eTest, HistoryShowsHowEachRunEndedAndItsCommandLine) {
  Nsk({"create", "$DATA.LOGS.OUT", "--type", "2"});
  Nsk({"history", "--forget-before", "9999-12-31"});
  SaveCatalog("before.db");
  const struct {
    const char* what;
    const char* state;  // as history --json writes it
  } cases[] = {
      {"to its end", "finished"},
      {"a label write that failed in the store", "write-error"},
      {"ABEND: its OUT file's disk full", "abend"},
      {"BREAK", "break"},
      {"killed", "interrupted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RestoreCatalog("before.db");
    const std::string what = c.what;
    std::string words = kRepair;
    if (what == "to its end") {
      EXPECT_EQ(Keymend({kRepair}).exit_status, 0);
    } else if (what == "a label write that failed in the store") {
      EXPECT_EQ(Keymend({kRepair}, {{"NSK_FAULT", "kind=io,on=commit,op=2"}}).exit_status, 1);
    } else if (what == "ABEND: its OUT file's disk full") {
      // Two banner records and the first label are committed; the record
      // of its report line meets the full disk.
      words = "/OUT $DATA.LOGS.OUT/ " + words;
      EXPECT_EQ(
          Keymend({"/OUT $DATA.LOGS.OUT/", kRepair}, {{"NSK_FAULT", "kind=full,on=commit,op=4"}})
              .exit_status,
          nsk::kAbendExitStatus);
    } else {
      RunningProgram run = Start(testing::kKeymend, {kRepair});
      ASSERT_TRUE(run.HoldWhenBlocked());
      std::string out, err;
      if (what == "BREAK") {
        run.Signal(SIGINT);
        EXPECT_EQ(run.Finish(&out, &err), nsk::kBreakExitStatus);
      } else {
        run.Kill();
      }
    }
    const std::string run = NewestRun();
    ASSERT_NE(run, "") << "no run was journaled";
    const std::vector<std::string> json = Lines(Nsk({"history", "--json"}).out);
    ASSERT_EQ(json.size(), 1u);
    EXPECT_NE(json[0].find(",\"state\":\"" + std::string(c.state) + "\""), std::string::npos)
        << json[0];
    EXPECT_NE(json[0].find(",\"command\":\"keymend " + words + "\""), std::string::npos) << json[0];
    const std::string line = HistoryLine(run);
    EXPECT_NE(line.find("  " + std::string(c.state)), std::string::npos) << line;
    EXPECT_NE(line.find("  keymend " + words), std::string::npos) << line;
  }
}

TEST_F(RunLifeE2eTest, ARunStillGoingIsNeitherUndoneNorForgotten) {
  RunningProgram keymend = Start(testing::kKeymend, {kRepair});
  ASSERT_TRUE(keymend.HoldWhenBlocked());
  const std::string run = NewestRun();
  ASSERT_NE(run, "");
  const int changes = Entries(run);
  ASSERT_GT(changes, 0);
  ASSERT_LT(changes, kHeadFiles);
  const std::string held = RawLabels();
  EXPECT_NE(HistoryLine(run).find("  running (process " + std::to_string(keymend.pid()) + ")"),
            std::string::npos)
      << HistoryLine(run);

  const CommandResult undo = Nsk({"undo", run}, false);
  EXPECT_EQ(undo.exit_status, 1);
  EXPECT_EQ(undo.err, "nskfile undo: run " + run + " is still going (process " +
                          std::to_string(keymend.pid()) + "): undo it once it has ended\n");
  const CommandResult last = Nsk({"undo", "last"}, false);
  EXPECT_EQ(last.exit_status, 1);
  EXPECT_EQ(last.err,
            "nskfile undo: the journal holds no run that has ended and is neither an undo nor "
            "undone\n");
  EXPECT_EQ(Differing(RawLabels(), held), 0) << "an undo wrote";

  const std::vector<std::string> forget =
      Lines(Nsk({"history", "--forget-before", "9999-12-31"}).out);
  EXPECT_EQ(forget, std::vector<std::string>{"forgot 0 runs (0 changes) whose last change is "
                                             "older than 9999-12-31; kept 1 run still going"});
  EXPECT_EQ(Entries(run), changes);

  // Once its process is gone without an end, it is interrupted: over.
  keymend.Kill();
  EXPECT_NE(HistoryLine(run).find("  interrupted"), std::string::npos) << HistoryLine(run);
  const int all = Entries(run);
  EXPECT_EQ(Lines(Nsk({"history", "--forget-before", "9999-12-31"}).out),
            std::vector<std::string>{"forgot 1 run (" + std::to_string(all) +
                                     (all == 1 ? " change" : " changes") +
                                     ") whose last change is older than 9999-12-31"});
}

TEST_F(RunLifeE2eTest, AKilledUndoIsFinishedByARerunEveryFileRestoredOnce) {
  const std::string repair = Repair();
  SaveCatalog("repaired.db");
  // The rerun names the run, or asks for the last one: either way it is the
  // repair, not the half undo.
  for (const std::string& how : {std::string("last"), repair}) {
    SCOPED_TRACE("undo " + how);
    RestoreCatalog("repaired.db");
    {
      RunningProgram undo = Start(testing::kNskfile, {"undo", "last"});
      ASSERT_TRUE(undo.HoldWhenBlocked());
      undo.Kill();
    }
    const std::string killed = NewestRun();
    ASSERT_NE(killed, repair);
    const int done = Entries(killed);
    ASSERT_GT(done, 0);
    ASSERT_LT(done, kHeadFiles);
    EXPECT_NE(
        HistoryLine(killed).find("  interrupted  undoes run " + repair + "  nskfile undo last"),
        std::string::npos)
        << HistoryLine(killed);

    const CommandResult rerun = Nsk({"undo", how}, false);
    EXPECT_EQ(rerun.exit_status, 0) << rerun.err;
    EXPECT_EQ(rerun.err, "");
    const std::vector<std::string> lines = Lines(rerun.out);
    ASSERT_FALSE(lines.empty());
    const std::string finisher = NewestRun();
    EXPECT_EQ(lines.back(), "run " + repair + " undone: " + std::to_string(kHeadFiles) +
                                " files restored (" + std::to_string(done) + " already) as run " +
                                finisher);
    EXPECT_EQ(Differing(RawLabels(), restored_), 0);
    // Each file was written back once: by the killed undo or by the rerun.
    EXPECT_EQ(
        Number("SELECT count(*) FROM journal WHERE run IN (" + killed + ", " + finisher + ");"),
        std::to_string(kHeadFiles));
    EXPECT_EQ(Number("SELECT count(DISTINCT file) FROM journal WHERE run IN (" + killed + ", " +
                     finisher + ");"),
              std::to_string(kHeadFiles));

    // The repair is undone now: undo last has nothing left to take.
    const CommandResult again = Nsk({"undo", "last"}, false);
    EXPECT_EQ(again.exit_status, 1);
    EXPECT_EQ(Differing(RawLabels(), restored_), 0);
  }
}

TEST_F(RunLifeE2eTest, ASecondUndoOfARunIsRefusedWhileTheFirstIsGoing) {
  const std::string repair = Repair();
  RunningProgram first = Start(testing::kNskfile, {"undo", "last"});
  ASSERT_TRUE(first.HoldWhenBlocked());
  const std::string undoing = NewestRun();
  ASSERT_NE(undoing, repair);
  const std::string held = RawLabels();
  for (const std::string& how : {std::string("last"), repair}) {
    SCOPED_TRACE("undo " + how);
    const CommandResult second = Nsk({"undo", how}, false);
    EXPECT_EQ(second.exit_status, 1);
    EXPECT_EQ(second.err, "nskfile undo: run " + repair + " is being undone by run " + undoing +
                              ", still going (process " + std::to_string(first.pid()) + ")\n");
    EXPECT_EQ(Differing(RawLabels(), held), 0) << "the second undo wrote";
  }
  // The undo of the undo is refused as well: it is still going.
  EXPECT_EQ(Nsk({"undo", undoing}, false).exit_status, 1);
  EXPECT_EQ(Differing(RawLabels(), held), 0);

  std::string out, err;
  EXPECT_EQ(first.Finish(&out, &err), 0) << err;
  EXPECT_EQ(Differing(RawLabels(), restored_), 0);
  EXPECT_EQ(Entries(undoing), kHeadFiles);
}

}  // namespace
}  // namespace keymend
