// What the launcher answers by itself, and what it says of an OUT file the
// program cannot open: through the real binaries.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "nsk/process/exit_status.h"
#include "tests/support/node_test.h"

namespace keymend {
namespace {

using ::keymend::testing::CommandResult;
using ::keymend::testing::Lines;
using ::keymend::testing::NodeTest;
using ::keymend::testing::RunLine;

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
  // starts; a word of two dashes is the launcher's, answered or refused
  // without a node.
  for (const char* word : {"-h", "-HELP", "-", "-?", "-H,$DATA.X"}) {
    const CommandResult r = Keymend({word});
    EXPECT_EQ(r.exit_status, nsk::kNeverStartedExitStatus) << word;
    EXPECT_EQ(r.out, "") << word;
  }
  for (const char* word : {"--frob", "--versions", "--", "--help,x"}) {
    const CommandResult r = Keymend({word});
    EXPECT_EQ(r.exit_status, nsk::kUsageExitStatus) << word;
  }
}

// A word of two dashes never reaches the program as a template, where its
// dashes are wild cards; -? is the program's help. A head file named HELP in
// the default subvolume shows a run that should not have happened.
TEST_F(LauncherE2eTest, OptionsAndHelpRequestsChangeNoLabel) {
  Nsk({"init"});
  Nsk({"volume", "add", "$OLD"});
  Nsk({"create", "$DATA.USER.HELP", "--altfile", "$OLD.SALES.HELPALT"});
  Nsk({"create", "$DATA.USER.AB", "--altfile", "$OLD.SALES.ABALT"});
  Nsk({"create", "$DATA.LOGS.OUT", "--type", "2"});
  const std::map<std::string, std::string> before = Labels();
  const std::string usage_start = "usage: keymend [/OUT name/]";
  const std::string help_line = "KEYMEND adjustes alternate key file entries.";
  const struct {
    std::vector<std::string> words;
    int status;
    std::string out_has;  // "" for no output at all
    std::string err_starts;
  } cases[] = {
      {{"--help"}, 0, usage_start, ""},
      {{"--HELP"}, 0, usage_start, ""},
      {{"--hElP"}, 0, usage_start, ""},
      {{"--VERSION"}, 0, std::string("keymend ") + KEYMEND_VERSION, ""},
      {{"-?"}, 0, help_line, ""},
      {{"-?,$NEW.SALES"}, 0, help_line, ""},
      {{"-? LISTONLY"}, 0, help_line, ""},
      {{"--frob"}, nsk::kUsageExitStatus, "", "keymend: unknown option --frob\n" + usage_start},
      {{"--HELP,$NEW.SALES"},
       nsk::kUsageExitStatus,
       "",
       "keymend: unknown option --HELP,$NEW.SALES\n"},
      {{"/OUT", "$DATA.LOGS.OUT/", "--frob"},
       nsk::kUsageExitStatus,
       "",
       "keymend: unknown option --frob\n"},
      {{"/OUT $DATA.LOGS.OUT/--HELP"}, 0, usage_start, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.back());
    const CommandResult r = Keymend(c.words);
    EXPECT_EQ(r.exit_status, c.status) << r.err;
    if (c.out_has.empty()) {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
    }
    EXPECT_EQ(r.err.rfind(c.err_starts, 0), 0u) << r.err;
    EXPECT_EQ(Labels(), before);
  }
  EXPECT_EQ(Nsk({"print", "$DATA.LOGS.OUT"}).out, "") << "nothing reached the OUT file";
}

// How a template that begins with a dash is given: with its subvolume, its
// volume, or in quotation marks. Each is the template, not a help request.
TEST_F(LauncherE2eTest, ATemplateThatBeginsWithADashIsGivenWithItsSubvolume) {
  Nsk({"init"});
  Nsk({"volume", "add", "$OLD"});
  Nsk({"create", "$DATA.USER.HELP", "--altfile", "$OLD.SALES.HELPALT"});
  for (const char* words : {"USER.-?,,LISTONLY", "$DATA.USER.-?,,LISTONLY", "\"-?\",,LISTONLY",
                            "USER.--HELP,,LISTONLY", "\"--HELP\",,LISTONLY"}) {
    SCOPED_TRACE(words);
    const CommandResult r = Keymend({words});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("$DATA.USER.HELP . . . . . . . . . . .  to be modified"),
              std::string::npos)
        << r.out;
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
                         std::to_string(c.error) + "): the report goes nowhere\n" +
                         RunLine(NewestRun(), 1));
    EXPECT_NE(Labels()[head].find("$NEW.SALES.ALT"), std::string::npos) << "the work was done";
  }
}

}  // namespace
}  // namespace keymend
