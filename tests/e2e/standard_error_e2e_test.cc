// What keymend says on standard error besides its report, which may be gone
// or cut short: the run that changed labels and how to put them back, why it
// abended, and that its template matched no file. The report and the exit
// status stay what the program makes them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "nsk/process/exit_status.h"
#include "tests/support/node_test.h"
#include "tests/support/running_keymend.h"

namespace keymend {
namespace {

using ::keymend::testing::CommandResult;
using ::keymend::testing::Lines;
using ::keymend::testing::NodeTest;
using ::keymend::testing::ReportedOutcome;
using ::keymend::testing::RunLine;
using ::keymend::testing::kKeymend;
using ::keymend::testing::RunCommand;
using ::keymend::testing::RunningKeymend;

const char kBanner2[] = "Moves the alternate key file names in head file labels to a new location.";

class StandardErrorE2eTest : public NodeTest {
 protected:
  StandardErrorE2eTest() {
    Nsk({"init"});
    Nsk({"volume", "add", "$OLD", "$NEW"});
  }
  void Heads(int count) {
    Nsk({"create", "$DATA.SALES.H000", "--altfile", "$OLD.SALES.ALT"});
    if (count > 1) CloneFile("$DATA.SALES.H000", "$DATA.SALES.H%03d", 1, count - 1);
  }
  // How many labels the journal holds for run `id`.
  int Changes(long long id) {
    return static_cast<int>(Lines(Nsk({"history", "--run", std::to_string(id)}).out).size());
  }
};

TEST_F(StandardErrorE2eTest, AChangingRunNamesItselfAndTheUndo) {
  Heads(2);
  const std::map<std::string, std::string> before = Labels();
  const CommandResult dry = Keymend({"$DATA.SALES.*,$NEW.SALES,LISTONLY"});
  EXPECT_EQ(dry.err, "") << "a dry run changes nothing";

  const CommandResult r = Keymend({"$DATA.SALES.*,$NEW.SALES"});
  EXPECT_EQ(r.exit_status, 0);
  const long long run = NewestRun();
  ASSERT_NE(run, 0);
  EXPECT_EQ(r.err, RunLine(run, 2));
  // The command it names does what it says.
  Nsk({"undo", std::to_string(run)});
  EXPECT_EQ(Labels(), before);

  Nsk({"create", "$DATA.SALES.ONE", "--altfile", "$NEW.SALES.ALT"});
  const CommandResult one = Keymend({"$DATA.SALES.ONE,$OLD.SALES"});
  EXPECT_EQ(one.err, RunLine(NewestRun(), 1));
  const CommandResult again = Keymend({"$DATA.SALES.ONE,$OLD.SALES"});
  EXPECT_EQ(again.exit_status, 0);
  EXPECT_EQ(again.err, "") << "a run that changed nothing says nothing";
}

// `keymend ... | head` and a full OUT file: the program abends without a
// word of why, and its report misses what it changed last.
TEST_F(StandardErrorE2eTest, AnAbendNamesItsCauseAndTheRun) {
  Heads(400);
  SaveCatalog("before.db");
  {
    SCOPED_TRACE("the reader of standard output went away");
    RunningKeymend run(node_, "$DATA.SALES.*,$NEW.SALES");
    ASSERT_TRUE(run.WaitForQueued(3500)) << "the run did not block";
    std::string out, err;
    run.CloseOutput(&out);
    EXPECT_EQ(run.Finish(&out, &err), nsk::kAbendExitStatus);
    const long long id = NewestRun();
    const int changed = Changes(id);
    EXPECT_GT(changed, 0);
    EXPECT_EQ(err,
              "KEYMEND: process abended\n"
              "keymend: abended on error 201 writing to $TERM.#HOME (standard output)\n" +
                  RunLine(id, changed, true));
  }
  {
    SCOPED_TRACE("a full OUT file");
    RestoreCatalog("before.db");
    Nsk({"create", "$DATA.LOGS.OUT", "--type", "2"});
    // Commits: two banner records, then a label and its record per file;
    // the sixth is the record of the second label.
    const CommandResult r = Keymend({"/OUT $DATA.LOGS.OUT/", "$DATA.SALES.*,$NEW.SALES"},
                                    {{"NSK_FAULT", "kind=full,on=commit,op=6"}});
    EXPECT_EQ(r.exit_status, nsk::kAbendExitStatus);
    const long long id = NewestRun();
    EXPECT_EQ(Changes(id), 2);
    EXPECT_EQ(r.err,
              "KEYMEND: process abended\n"
              "keymend: abended on error 43 writing to $DATA.LOGS.OUT\n" +
                  RunLine(id, 2, true));
  }
  {
    SCOPED_TRACE("an abend before any label changed");
    RunningKeymend run(node_, "$DATA.SALES.*,$NEW.SALES", 4096);
    std::string out, err;
    usleep(100000);
    run.CloseOutput(&out);
    EXPECT_EQ(run.Finish(&out, &err), nsk::kAbendExitStatus);
    EXPECT_EQ(err,
              "KEYMEND: process abended\n"
              "keymend: abended on error 201 writing to $TERM.#HOME (standard output)\n");
  }
}

// A report written to a file waits in the process and leaves in blocks;
// what keymend says on standard error still comes after it when both go to
// one file, and a file that takes nothing fails the first line.
TEST_F(StandardErrorE2eTest, AReportInAFileKeepsItsOrderWithStandardError) {
  Heads(3);
  const std::string both = dir_.path() + "/both.txt";
  const CommandResult r = RunCommand(
      {"/bin/sh", "-c", "exec \"$0\" '$DATA.SALES.*,$NEW.SALES' >\"$1\" 2>&1", kKeymend, both},
      env_, dir_.path());
  EXPECT_EQ(r.exit_status, 0);
  const std::vector<std::string> lines = Lines(::keymend::testing::ReadWholeFile(both));
  ASSERT_EQ(lines.size(), 2u + 3u + 1u);
  for (size_t i = 2; i < 5; ++i) EXPECT_EQ(ReportedOutcome(lines[i]), "modified") << lines[i];
  EXPECT_EQ(lines[5] + "\n", RunLine(NewestRun(), 3));

  const CommandResult full = RunCommand(
      {"/bin/sh", "-c", "exec \"$0\" '$DATA.SALES.*,$OLD.SALES,LISTONLY' >/dev/full", kKeymend},
      env_, dir_.path());
  EXPECT_EQ(full.exit_status, nsk::kAbendExitStatus);
  EXPECT_EQ(full.err,
            "KEYMEND: process abended\n"
            "keymend: abended on error 43 writing to $TERM.#HOME (standard output)\n");
}

TEST_F(StandardErrorE2eTest, ATemplateThatMatchesNoFileSaysSo) {
  Nsk({"create", "$DATA.SALES.A1", "--altfile", "$OLD.SALES.ALT"});
  Nsk({"create", "$DATA.SALES.FLAT", "--type", "0"});
  const std::string none = "keymend: no file matches the template; nothing was done\n";
  const struct {
    const char* parameters;
    int status;
    const char* err;
  } cases[] = {
      {"$DATA.SALES.NOPE", 0, none.c_str()},
      {"$DATA.NOSUB.*", 0, none.c_str()},
      // The search delivers A1; the letters-only place refuses it.
      {"$DATA.SALES.A-", 0, none.c_str()},
      {"$DATA.SALES.A{nn},,LISTONLY", 0, none.c_str()},
      // A file that is no head file still matched: no report line, no word.
      {"$DATA.SALES.FLAT", 0, ""},
      // A template the program refuses is the program's to say.
      {"$DATA.SALES.{X", 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameters);
    const CommandResult r = Keymend({c.parameters});
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (c.status == 0) {
      EXPECT_EQ(Lines(r.out).size(), 2u) << r.out;
      EXPECT_EQ(Lines(r.out).back(), kBanner2);
    }
  }
}

}  // namespace
}  // namespace keymend
