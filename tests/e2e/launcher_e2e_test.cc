// What the launcher answers by itself, and what it says of an OUT file the
// program cannot open: through the real binaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nsk/process/exit_status.h"
#include "tests/support/node_test.h"

namespace keymend {
namespace {

using ::keymend::testing::CommandResult;
using ::keymend::testing::Lines;
using ::keymend::testing::NodeTest;

class LauncherE2eTest : public NodeTest {};

TEST_F(LauncherE2eTest, HelpAndVersionNeedNoNode) {
  // No node at all: nothing here may touch one.
  const CommandResult help = Keymend({"--help"});
  EXPECT_EQ(help.exit_status, 0) << help.err;
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("usage: keymend [/OUT name/] [template[,[location][,LISTONLY]]]\n", 0),
            0u)
      << help.out;
  for (const char* topic : {"/OUT name/", "LISTONLY", ",,LISTONLY", "Exit status", "NSK_ROOT",
                            "keymend -HELP", "man keymend"}) {
    EXPECT_NE(help.out.find(topic), std::string::npos) << topic;
  }
  for (const std::string& line : Lines(help.out)) EXPECT_LE(line.size(), 80u) << line;

  const CommandResult version = Keymend({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out, std::string("keymend ") + KEYMEND_VERSION + "\n");
  const CommandResult tool = Nsk({"--version"});
  EXPECT_EQ(tool.out, std::string("nskfile ") + KEYMEND_VERSION + "\n");
}

TEST_F(LauncherE2eTest, OtherSpellingsReachTheProgram) {
  // With no node, a word that reaches the program means the process never
  // starts; only --help and --version are the launcher's.
  for (const char* word : {"-h", "-HELP", "--HELP", "--Help", "-", "-?", "--versions"}) {
    const CommandResult r = Keymend({word});
    EXPECT_EQ(r.exit_status, nsk::kNeverStartedExitStatus) << word;
    EXPECT_EQ(r.out, "") << word;
  }
}

TEST_F(LauncherE2eTest, AnOutFileThatCannotBeOpenedIsNamedOnceAndTheWorkIsDone) {
  Nsk({"init"});
  Nsk({"create", "$DATA.SALES.KEYED"});
  const struct {
    const char* out;
    int error;
  } cases[] = {{"KMLGO", 11}, {"$DATA.SALES.KEYED", 2}, {"\\FAR.$DATA.SALES.LOG", 14}};
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    const std::string head = "$DATA.SALES.H" + std::to_string(++round);
    Nsk({"create", head, "--altfile", "$OLD.SALES.ALT"});
    const CommandResult r = Keymend({std::string("/OUT ") + c.out + "/", head + ",$NEW.SALES"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("keymend: OUT file ") + c.out + " cannot be opened (error " +
                         std::to_string(c.error) + "): the report goes nowhere\n");
    EXPECT_NE(Labels()[head].find("$NEW.SALES.ALT"), std::string::npos) << "the work was done";
  }
}

}  // namespace
}  // namespace keymend
