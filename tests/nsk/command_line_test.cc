/*
 * Tests how ParseCommandLine splits a command line into an OUT file and a parameter string. The
 * OUT file comes from a run-options block between slashes that only the first word may open. The
 * tests also cover the error messages the parser returns, the byte limit on parameters,
 * LauncherOption with the AskForHelpAs rewrite, and the volume and subvolume check in
 * ParseDefaultsOverride. Every parse goes through Parse, so each case lists only the words typed
 * after the program name.
 */
#include "nsk/process/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nsk/format/startup_message.h"

namespace nsk {
namespace {

// Takes the words by value, so putting the program name in front as argv[0] leaves the case
// untouched. The parser joins the remaining words with single spaces: {"$DATA.*.*,", "$NEW.SUB"}
// becomes "$DATA.*.*, $NEW.SUB".
std::string Parse(std::vector<const char*> words, CommandLine* line) {
  words.insert(words.begin(), "keymend");
  return ParseCommandLine(static_cast<int>(words.size()), words.data(), line);
}

// The closing slash may fall inside a word: in {"/OUT", "LOG/$A.B.C", "X"}, the text after it
// starts the parameters as "$A.B.C X". An empty first word is still joined, so {"", "x"} gives "
// x".
TEST(CommandLineTest, AcceptedLines) {
  struct Case {
    std::vector<const char*> words;
    const char* out_file;
    const char* parameters;
  } cases[] = {
      {{}, "", ""},
      {{"$DATA.*.*,", "$NEW.SUB"}, "", "$DATA.*.*, $NEW.SUB"},
      {{"-h"}, "", "-h"},
      {{"/OUT LOG/", "$A.B.C"}, "LOG", "$A.B.C"},
      {{"/out", "log/", "$A.B.C", "LISTONLY"}, "log", "$A.B.C LISTONLY"},
      {{"/OUT $TERM.#HOME/"}, "$TERM.#HOME", ""},
      {{"/OUT  LOG  /"}, "LOG", ""},
      {{"/OUT", "LOG/$A.B.C", "X"}, "LOG", "$A.B.C X"},
      {{"/OUT", "LOG", "/", "P"}, "LOG", "P"},
      {{"a", "/OUT x/"}, "", "a /OUT x/"},  // only the first word can open run options
      {{"", "x"}, "", " x"},
  };
  for (const Case& c : cases) {
    CommandLine line;
    EXPECT_EQ(Parse(c.words, &line), "") << c.parameters;
    EXPECT_EQ(line.out_file, c.out_file) << c.parameters;
    EXPECT_EQ(line.parameters, c.parameters);
  }
}

// Each refused line must leave line.parameters as "unchanged", so the parser may write into the
// CommandLine only once the whole line is accepted. Its message must also be a single line.
TEST(CommandLineTest, RejectedLines) {
  const std::vector<const char*> errors[] = {
      {"/OUT"}, {"/OUT", "LOG"}, {"/OUT/"}, {"/OUT /", "x"}, {"/OUT a b/"}, {"/NAME $KM/"}, {"/"},
  };
  for (const auto& words : errors) {
    CommandLine line;
    line.parameters = "unchanged";
    const std::string message = Parse(words, &line);
    EXPECT_NE(message, "") << words[0];
    EXPECT_EQ(message.find('\n'), std::string::npos);
    EXPECT_EQ(line.parameters, "unchanged") << words[0];
  }
}

// One word of exactly kMaxParameterBytes becomes the parameter string and is accepted. One byte
// more is refused.
TEST(CommandLineTest, ParameterStringLimit) {
  std::string longest(kMaxParameterBytes, 'A');
  CommandLine line;
  EXPECT_EQ(Parse({longest.c_str()}, &line), "");
  longest += 'A';
  EXPECT_NE(Parse({longest.c_str()}, &line), "");
}

// What the launcher takes from the first word before the program sees it:
// an option of two dashes, or -? given to the program as its help request.
TEST(CommandLineTest, LauncherOptionsAndTheHelpRequest) {
  // The launcher option is the first parameter word when it starts with two dashes, even after a
  // /OUT/ block or an empty first word. A leading "x" hides it. -? is rewritten only when it
  // stands alone before the end, a comma or a space, so "-?X" and "\"-?\"" stay as typed.
  struct Case {
    std::vector<const char*> words;
    const char* option;      // LauncherOption
    const char* parameters;  // after AskForHelpAs("-H")
  } cases[] = {
      {{"--help"}, "--help", "--help"},
      {{"--HELP", "x"}, "--HELP", "--HELP x"},
      {{"--frob,$A.B"}, "--frob,$A.B", "--frob,$A.B"},
      {{"/OUT LOG/", "--version"}, "--version", "--version"},
      {{"/OUT LOG/--x"}, "--x", "--x"},
      {{"", "--help"}, "--help", " --help"},
      {{"-?"}, "", "-H"},
      {{"-?,$A.B"}, "", "-H,$A.B"},
      {{"-?", "LISTONLY"}, "", "-H LISTONLY"},
      {{"", "-?"}, "", " -H"},
      {{"-?X"}, "", "-?X"},
      {{"\"-?\""}, "", "\"-?\""},
      {{"S.-?"}, "", "S.-?"},
      {{"-H"}, "", "-H"},
      {{"x", "--help"}, "", "x --help"},
  };
  for (const Case& c : cases) {
    CommandLine line;
    ASSERT_EQ(Parse(c.words, &line), "") << c.parameters;
    EXPECT_EQ(LauncherOption(line), c.option) << c.parameters;
    // A case expects a rewrite exactly when its expected parameters differ from what was parsed.
    // For example, "-?" parses to "-?" but the case expects "-H", so AskForHelpAs must return
    // true.
    const bool asks = std::string(c.parameters) != line.parameters;
    EXPECT_EQ(AskForHelpAs("-H", &line), asks) << c.parameters;
    EXPECT_EQ(line.parameters, c.parameters);
  }
  // A program that names no help request gets -? as it is.
  CommandLine line;
  ASSERT_EQ(Parse({"-?"}, &line), "");
  EXPECT_FALSE(AskForHelpAs("", &line));
  EXPECT_EQ(line.parameters, "-?");
}

// Null and empty overrides keep the starting "$DATA". A good override is uppercased and leaves the
// node as it was. Every bad one is refused without touching the volume set by the last good one.
TEST(EnvironmentTest, DefaultsOverride) {
  NameDefaults defaults;
  EXPECT_EQ(ParseDefaultsOverride(nullptr, &defaults), "");
  EXPECT_EQ(ParseDefaultsOverride("", &defaults), "");
  EXPECT_EQ(defaults.volume, "$DATA");
  EXPECT_EQ(ParseDefaultsOverride("$work.sales", &defaults), "");
  EXPECT_EQ(defaults.volume, "$WORK");
  EXPECT_EQ(defaults.subvolume, "SALES");
  EXPECT_EQ(defaults.node, "\\NODE");

  for (const char* bad : {"$WORK", "SALES", "$WORK.SALES.X", "\\N.$WORK.SALES", "$WORK.9",
                          "$WORK.*", "$TOOLONGVOL.S"}) {
    EXPECT_NE(ParseDefaultsOverride(bad, &defaults), "") << bad;
    EXPECT_EQ(defaults.volume, "$WORK") << bad;
  }
}

}  // namespace
}  // namespace nsk
