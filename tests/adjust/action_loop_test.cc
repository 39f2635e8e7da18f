// ACTIONLOOP over the fake platform: one report line per head file, laid out
// byte for byte, and the way the run ends.
#include "adjust/action_loop.h"

#include <cstring>

#include "tests/support/program_test.h"

using keymend::testing::MakeAltKeyList;
using keymend::testing::SampleAltKey;

namespace keymend {
namespace {

using ::keymend::testing::ProgramTest;

class ActionLoopTest : public ProgramTest {
 protected:
  // The constructor gives every test an open terminal, the template $DATA.SALES.* and the location
  // $DATA2.SALES; a test that needs other values overwrites the globals before RunLoop.
  ActionLoopTest() {
    OpenTerminal();
    SetTemplate("$DATA.SALES.*");
    SetLocation("$DATA2.SALES");
  }
  // Only the first TEMPLATELEN bytes of TEMPLATE count: memcpy writes no terminator and clears
  // nothing, so bytes past the new length are left from earlier calls.
  static void SetTemplate(const std::string& t) {
    std::memcpy(TEMPLATE, t.data(), t.size());
    TEMPLATELEN = static_cast<int16_t>(t.size());
  }
  static void SetLocation(const std::string& l) {
    std::memcpy(DEFAULTLOCATION, l.data(), l.size());
    DEFAULTLOCATIONLEN = static_cast<int16_t>(l.size());
  }
  // Adds the name to what the search returns and gives the file a label with one sample key and
  // the given alternate-key file names; type 3 is key-sequenced (sys::file_type::kKeySequenced).
  void Found(const std::string& name, std::vector<std::string> altfiles, int16_t type = 3) {
    fake.search_names.push_back(name);
    fake.files[name] = {type, 0, MakeAltKeyList({SampleAltKey()}, altfiles)};
  }
  // Runs the loop; the completion code, or -1 when it returned.
  int RunLoop() {
    // Run yields a ProcessEnded only when the loop stopped the process, so an empty result means
    // ACTIONLOOP returned to its caller.
    std::optional<sys::ProcessEnded> ended = Run([] { ACTIONLOOP(); });
    return ended ? ended->completion_code : -1;
  }
};

// The name is written over a filler of dots and spaces, and the outcome starts after 39 bytes: 39
// + 8 for modified gives 47, and 39 + 2 for OK gives 41. ORDER's key file lies on $OLD and is
// moved; ORDERS' key file is already in $DATA2.SALES.
TEST_F(ActionLoopTest, ReportLinesOfTheWorkedExamples) {
  Found("$DATA.SALES.ORDER", {"$OLD.SALES.ORDALT"});
  Found("$DATA.SALES.ORDERS", {"$DATA2.SALES.ORDSALT"});
  EXPECT_EQ(RunLoop(), 0);
  const std::vector<std::string> expected = {
      "$DATA.SALES.ORDER . . . . . . . . . .  modified",
      "$DATA.SALES.ORDERS. . . . . . . . . .  OK",
  };
  ASSERT_EQ(fake.terminal, expected);
  EXPECT_EQ(fake.terminal[0].size(), 47u);
  EXPECT_EQ(fake.terminal[1].size(), 41u);
}

TEST_F(ActionLoopTest, ErrorLineAndWarningCompletion) {
  // The name is returned by the search but has no entry in fake.files, so reading it fails with 11
  // (err::kNotFound); that error line makes the run end with a warning.
  fake.search_names = {"$DATA.SALES.ORDERS"};  // found, but gone by the time it is read
  EXPECT_EQ(RunLoop(), sys::kCompletionWarning);
  ASSERT_EQ(fake.terminal.size(), 1u);
  EXPECT_EQ(fake.terminal[0], "$DATA.SALES.ORDERS. . . . . . . . . .   in error: 11");
  // The outcome " in error: 11" keeps its own leading space: 39 + 13 = 52 bytes.
  EXPECT_EQ(fake.terminal[0].size(), 52u);
  const std::vector<std::string> dnumout = fake.CallsTo("DNUMOUT");
  ASSERT_FALSE(dnumout.empty());
  EXPECT_EQ(dnumout[0], "DNUMOUT(buffer, dnumber=11, base=10)");
}

// A five-digit error number lengthens the line rather than being cut off.
TEST_F(ActionLoopTest, LongErrorNumbersSimplyGrowTheLine) {
  Found("$DATA.SALES.A", {"$OLD.S.X"});
  fake.ScriptResult("FILE_GETINFOBYNAME_", 12345);
  RunLoop();
  ASSERT_EQ(fake.terminal.size(), 1u);
  EXPECT_EQ(fake.terminal[0], "$DATA.SALES.A . . . . . . . . . . . .   in error: 12345");
}

// Names of 13, 14, 35 and 36 bytes; the last two have file ids of 24 and 25 characters. For a name
// of 36 bytes only the filler's last three bytes, a dot and two spaces, remain before the outcome.
TEST_F(ActionLoopTest, NamesOfEveryLengthPutTheOutcomeInColumn40) {
  const std::string filler = ". . . . . . . . . . . . . . . . . . .  ";
  SetTemplate("*");
  // A file id of more than 8 characters is no name: the label procedures
  // refuse it with 13, and its line is laid out all the same.
  const struct {
    int length;
    const char* outcome;
  } cases[] = {{13, "OK"}, {14, "OK"}, {35, " in error: 13"}, {36, " in error: 13"}};
  std::vector<std::string> names;
  for (const auto& c : cases) {
    // The prefix "$DATA.USER." takes 11 bytes, so length - 11 F characters bring the name to the
    // wanted length.
    names.push_back("$DATA.USER." + std::string(static_cast<size_t>(c.length - 11), 'F'));
    Found(names.back(), {"$DATA2.SALES.X"});
  }
  RunLoop();
  ASSERT_EQ(fake.terminal.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(fake.terminal[i], names[i] + filler.substr(names[i].size()) + cases[i].outcome);
  }
  EXPECT_EQ(fake.terminal[3], "$DATA.USER." + std::string(25, 'F') + ".   in error: 13");
}

// An unstructured file (type 0) and a key-sequenced file with no alternate keys are not head
// files: the run prints nothing for them and ends normally.
TEST_F(ActionLoopTest, FilesThatAreNotHeadFilesGetNoLine) {
  Found("$DATA.SALES.FLAT", {"$OLD.S.X"}, 0);
  fake.search_names.push_back("$DATA.SALES.NOKEYS");
  fake.files["$DATA.SALES.NOKEYS"] = {3, 0, MakeAltKeyList({}, {})};
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_TRUE(fake.terminal.empty());
}

// Even with no match the search is finished once, and the process is stopped with no completion
// code passed.
TEST_F(ActionLoopTest, NoMatchMeansNoLineAndANormalEnd) {
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_TRUE(fake.terminal.empty());
  EXPECT_EQ(fake.CallsTo("FILENAME_FINDFINISH_").size(), 1u);
  EXPECT_EQ(fake.CallsTo("PROCESS_STOP_"), std::vector<std::string>{"PROCESS_STOP_()"});
}

TEST_F(ActionLoopTest, SearchCallsCarryExactlyTheirParameters) {
  Found("$DATA.SALES.A", {"$DATA2.SALES.X"});
  RunLoop();
  const std::vector<std::string> start = fake.CallsTo("FILENAME_FINDSTART_");
  ASSERT_EQ(start.size(), 1u);
  // The template's length is TEMPLATELEN, 13, and devicetype 3 (sys::kDeviceTypeDisk) keeps the
  // search to disk files.
  EXPECT_EQ(start[0],
            "FILENAME_FINDSTART_(searchid, searchname=\"$DATA.SALES.*\", length=13, "
            "devicetype=3)");
  EXPECT_EQ(fake.CallsTo("FILENAME_FINDFINISH_"),
            std::vector<std::string>{"FILENAME_FINDFINISH_(searchid=7)"});
}

// The template is refused before any search starts, and the loop returns instead of stopping the
// process.
TEST_F(ActionLoopTest, RejectedTemplateReturnsAfterTwoLines) {
  SetTemplate("{*");
  EXPECT_EQ(RunLoop(), -1);
  const std::vector<std::string> expected = {"File name template invalid: {*",
                                             "No action so far: Operation terminated."};
  EXPECT_EQ(fake.terminal, expected);
  EXPECT_TRUE(fake.CallsTo("FILENAME_FINDSTART_").empty());
}

// A search error of 45 ends the run with a fatal completion: one message naming the error and the
// template, the search finished once, and no file read.
TEST_F(ActionLoopTest, SearchErrorEndsTheRunOnce) {
  Found("$DATA.SALES.A", {"$OLD.S.X"});
  fake.ScriptResult("FILENAME_FINDNEXT_", 45);
  EXPECT_EQ(RunLoop(), sys::kCompletionFatal);
  EXPECT_EQ(fake.terminal,
            std::vector<std::string>{"File name search failed with error 45: $DATA.SALES.*"});
  EXPECT_EQ(fake.CallsTo("FILENAME_FINDFINISH_").size(), 1u);
  EXPECT_TRUE(fake.CallsTo("FILE_GETINFOBYNAME_").empty());
}

// With a location length of 0 the target is each head file's own volume and subvolume:
// $OLD.OTHER.AALT becomes $DATA.SALES.AALT.
TEST_F(ActionLoopTest, NoLocationMovesNamesIntoEachHeadFilesOwn) {
  DEFAULTLOCATIONLEN = 0;
  Found("$DATA.SALES.A", {"$OLD.OTHER.AALT"});
  RunLoop();
  ASSERT_EQ(fake.alterlist_values.size(), 1u);
  EXPECT_EQ(fake.files["$DATA.SALES.A"].altlist,
            MakeAltKeyList({SampleAltKey()}, {"$DATA.SALES.AALT"}));
}

// In a dry run only the names that would move are listed under their head file; A1 is already in
// place. A3 is marked because its new file does not exist, LOCKED is refused with 48 and the
// wild-card name W* with 21. These error lines make the completion a warning.
TEST_F(ActionLoopTest, ListOnlyShowsThePlanAndWritesNothing) {
  LISTONLY = true;
  Found("$DATA.SALES.ORDERS", {"$DATA2.SALES.A1", "$OLD.SALES.A2", "$OLD.SALES.A3"});
  // An entry for $DATA2.SALES.A2 makes the look-up of that new name find a file, so its line
  // carries no mark.
  fake.files["$DATA2.SALES.A2"] = {};
  Found("$DATA.SALES.RIGHT", {"$DATA2.SALES.R1"});
  Found("$DATA.SALES.LOCKED", {"$OLD.SALES.L1"});
  fake.read_only.insert("$DATA.SALES.LOCKED");
  Found("$DATA.SALES.WILD", {"$OLD.SALES.W1", "$OLD.SALES.W*"});
  EXPECT_EQ(RunLoop(), sys::kCompletionWarning);
  const std::vector<std::string> expected = {
      "$DATA.SALES.ORDERS. . . . . . . . . .  to be modified",
      "    $OLD.SALES.A2 -> $DATA2.SALES.A2",
      "    $OLD.SALES.A3 -> $DATA2.SALES.A3  (no such file)",
      "$DATA.SALES.RIGHT . . . . . . . . . .  OK",
      "$DATA.SALES.LOCKED. . . . . . . . . .   in error: 48",
      "$DATA.SALES.WILD. . . . . . . . . . .   in error: 21",
  };
  EXPECT_EQ(fake.terminal, expected);
  EXPECT_TRUE(fake.CallsTo("FILE_ALTERLIST_").empty());
}

TEST_F(ActionLoopTest, BreakWhileReportingFinishesTheSearchAndStops) {
  Found("$DATA.SALES.A", {"$OLD.S.X"});
  Found("$DATA.SALES.B", {"$OLD.S.X"});
  // The first terminal write is answered with 111 (err::kBreak): the search is still finished and
  // the process stops normally.
  fake.write_errors = {111};
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_EQ(fake.CallsTo("FILENAME_FINDFINISH_"),
            std::vector<std::string>{"FILENAME_FINDFINISH_(searchid=7)"});
  // The first head file is adjusted; the second is never visited.
  EXPECT_EQ(fake.alterlist_values.size(), 1u);
  // The first head file's label was already written before its report line failed, so the terminal
  // stays empty.
  EXPECT_TRUE(fake.terminal.empty());
}

}  // namespace
}  // namespace keymend
