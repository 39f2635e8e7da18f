// The main procedure over the fake platform: the order of the stages, the
// help request, and a run without an OUT file.
#include "driver/keymend.h"

#include <algorithm>

#include "driver/banner.h"
#include "tests/support/program_test.h"

using keymend::testing::MakeAltKeyList;
using keymend::testing::SampleAltKey;

namespace keymend {
namespace {

using ::keymend::testing::ProgramTest;

const char kBanner[] = "KEYMEND (201) - V6034H06 - (28Feb2011)   System \\NODE, running NSK H06.29";

class KeymendTest : public ProgramTest {
 protected:
  // The globals, calls and terminal are reset before each start, so that a loop over parameters
  // sees only one run; Run gives back how the process ended, and a KEYMEND that returns instead
  // fails the test.
  sys::ProcessEnded RunMain(const std::string& parameters) {
    ResetGlobals();
    fake.calls.clear();
    fake.terminal.clear();
    StartWith(parameters);
    std::optional<sys::ProcessEnded> ended = Run([] { KEYMEND(); });
    EXPECT_TRUE(ended) << "KEYMEND returned";
    return ended.value_or(sys::ProcessEnded{});
  }
  std::vector<std::string> HelpOutput() {
    // A help run prints the banner, the notice and the help lines, and nothing else.
    std::vector<std::string> out = {kBanner, kBannerNotice};
    for (const char* line : kHelpLines) out.emplace_back(line);
    return out;
  }
};

TEST_F(KeymendTest, HelpLinesHaveTheirExactLengths) {
  // One expected length for each of the 13 help lines, so a changed line shows up by its index.
  const size_t lengths[13] = {44, 18, 39, 5, 70, 53, 63, 45, 70, 60, 47, 67, 27};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(std::strlen(kHelpLines[i]), lengths[i]) << i;
}

TEST_F(KeymendTest, HelpRequests) {
  // -h and -help are accepted in any mix of case, even when a comma or blank and more text follow;
  // each one ends in PROCESS_STOP_ with completion 0 before any search starts.
  for (const char* p : {"-h", "-H", "-help", "-HELP", "-HeLp", "-H,$DATA.X", "-HELP LISTONLY"}) {
    SCOPED_TRACE(p);
    const sys::ProcessEnded ended = RunMain(p);
    EXPECT_EQ(ended.how, sys::ProcessEnded::How::kProcessStop);
    EXPECT_EQ(ended.completion_code, 0);
    EXPECT_EQ(fake.terminal, HelpOutput());
    ASSERT_FALSE(fake.calls.empty());
    EXPECT_EQ(fake.calls.back(), "PROCESS_STOP_()");
    EXPECT_TRUE(fake.CallsTo("FILENAME_FINDSTART_").empty());
  }
}

TEST_F(KeymendTest, NotHelpRequests) {
  // A prefix of -HELP, an extra letter, no dash, a double dash and the empty string are not help:
  // each prints the banner, no help line appears, and the search begins.
  for (const char* p : {"-HE", "-HEL", "-HELPS", "HELP", "-", "--HELP", ""}) {
    SCOPED_TRACE(p);
    RunMain(p);
    ASSERT_GE(fake.terminal.size(), 2u);
    EXPECT_EQ(fake.terminal[0], kBanner);
    EXPECT_EQ(std::find(fake.terminal.begin(), fake.terminal.end(), kHelpLines[0]),
              fake.terminal.end());
    // The run went on to the user values and the search.
    EXPECT_FALSE(fake.CallsTo("FILENAME_FINDSTART_").empty());
  }
}

TEST_F(KeymendTest, StagesInOrderWithExactlyTheirParameters) {
  RunMain("-H");
  ASSERT_GE(fake.calls.size(), 2u);
  // Even a help run starts with INITIALIZER, then opens only the home terminal, once, with length
  // 11, the length of "$TERM.#HOME".
  EXPECT_EQ(fake.calls[0], "INITIALIZER(startupproc)");
  EXPECT_EQ(fake.CallsTo("FILE_OPEN_"),
            std::vector<std::string>{"FILE_OPEN_(filename=\"$TERM.#HOME\", length=11, filenum)"});
}

TEST_F(KeymendTest, RejectedTemplateStopsWithFatalCompletion) {
  // A template that is refused ends in a plain stop with kCompletionFatal rather than in
  // PROCESS_STOP_, and the last two terminal lines name the template and say that nothing was
  // done.
  const sys::ProcessEnded ended = RunMain("{*");
  EXPECT_EQ(ended.how, sys::ProcessEnded::How::kStop);
  EXPECT_EQ(ended.completion_code, sys::kCompletionFatal);
  const std::vector<std::string> tail(fake.terminal.end() - 2, fake.terminal.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"File name template invalid: {*",
                                            "No action so far: Operation terminated."}));
}

TEST_F(KeymendTest, WithoutOutFileTheWorkIsStillDone) {
  fake.search_names = {"$DATA.USER.HEAD"};
  fake.files["$DATA.USER.HEAD"] = {3, 0, MakeAltKeyList({SampleAltKey()}, {"$OLD.X.ALT"})};
  ResetGlobals();
  // The OUT file is on a volume that does not exist, so nothing is written; yet the head file's
  // alternate key name moves from $OLD.X.ALT to the default $DATA.USER, and the run completes with
  // 0.
  StartWith("", nsk::OldFileNameFromParts("$NOSUCH", "OUT", "FILE"));
  std::optional<sys::ProcessEnded> ended = Run([] { KEYMEND(); });
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->completion_code, 0);
  EXPECT_TRUE(fake.CallsTo("WRITE").empty());
  EXPECT_EQ(fake.files["$DATA.USER.HEAD"].altlist,
            MakeAltKeyList({SampleAltKey()}, {"$DATA.USER.ALT"}));
}

}  // namespace
}  // namespace keymend
