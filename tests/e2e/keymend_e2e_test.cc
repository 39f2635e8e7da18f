// keymend through its binary, on a node made with nskfile in a temporary
// directory: what the user sees, byte for byte, and what the labels hold
// afterwards.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "nsk/process/exit_status.h"
#include "tests/support/node_test.h"

namespace keymend {
namespace {

using ::keymend::testing::CommandResult;
using ::keymend::testing::kKeymend;
using ::keymend::testing::kNskfile;
using ::keymend::testing::Lines;
using ::keymend::testing::ReportLine;
using ::keymend::testing::RunCommand;

// Fixture: a fresh node \DEMO with volumes $OLD and $NEW. Each test builds the files it needs.
class KeymendE2eTest : public ::keymend::testing::NodeTest {
 protected:
  KeymendE2eTest() {
    Nsk({"init", "--node", "\\DEMO"});
    Nsk({"volume", "add", "$OLD", "$NEW"});
  }

  // The catalog's view of one file as JSON. Tests search it for the alternate-key names in its
  // label.
  std::string Json(const std::string& name) { return Nsk({"info", name, "--json"}).out; }
  // The whole catalog as text. Equal dumps before and after a run show that the run wrote nothing.
  std::string Dump() { return Sql(".dump"); }
  // Head files of $OLD.SALES restored to $NEW.SALES with `nskfile dup`.
  void RestoredSubvolume() {
    // ORDERS and CUST have alternate-key files that exist on $OLD. ORDALT1, ORDALT2 and CUSTALT
    // have no entries of their own, and NOTES is of type 0. Reports on $NEW.SALES list only CUST
    // and ORDERS.
    Nsk({"create", "$OLD.SALES.ORDERS", "--altfile", "$OLD.SALES.ORDALT1", "--altfile",
         "$OLD.SALES.ORDALT2"});
    Nsk({"create", "$OLD.SALES.ORDALT1"});
    Nsk({"create", "$OLD.SALES.ORDALT2"});
    Nsk({"create", "$OLD.SALES.CUST", "--altfile", "$OLD.SALES.CUSTALT"});
    Nsk({"create", "$OLD.SALES.CUSTALT"});
    Nsk({"create", "$OLD.SALES.NOTES", "--type", "0"});
    // The copies on $NEW still name alternate-key files on $OLD, the state a repair is meant to
    // fix.
    Nsk({"dup", "$OLD.SALES.*", "$NEW.SALES.*"});
  }
};

// The first line of every help output, compared byte for byte.
const char kBanner[] = "KEYMEND (201) - V6034H06 - (28Feb2011)   System \\DEMO, running NSK H06.29";

TEST_F(KeymendE2eTest, BannerAndHelpByteForByte) {
  const std::string expected =
      std::string(kBanner) + "\n" +
      "Moves the alternate key file names in head file labels to a new location.\n"
      "KEYMEND adjustes alternate key file entries.\n"
      "Command syntax is:\n"
      " [run] KEYMEND [<template>[,<default>]]\n"
      "where\n"
      " <template>        is a file name template, describing the head files.\n"
      "                   Extended wild cards are supported.\n"
      "                   When missing, the files in the users current\n"
      "                   default location are used.\n"
      " <default>         <[\\system.[$vol[.subvol]]]> to which the AK entries\n"
      "                   in the head files have to be adjusted to.\n"
      "                   Wildcards are NOT supported.\n"
      "                   When missing, the files current default location\n"
      "                   is used.\n";
  // The request is matched without regard to case, and each form gives the same text, exit status
  // 0 and an empty stderr.
  for (const char* request : {"-h", "-HELP", "-HeLp"}) {
    SCOPED_TRACE(request);
    const CommandResult r = Keymend({request});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
  }
}

// Each bad parameter string prints one message and a hint line, then exits with status 2. The
// cases are: an empty default after the comma, a second word, an unknown keyword, a default that
// has a file part, and inputs too long by name length, comma count or total size.
TEST_F(KeymendE2eTest, ParameterMessagesEndWithFatalStatus) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"$NEW.SALES.*,"}, "Invalid command syntax."},
      {{"$NEW.SALES.*", "$NEW.X"}, "Invalid command syntax."},
      {{"$NEW.SALES.*,$NEW.SALES,LIST"}, "Invalid keyword."},
      {{"$NEW.SALES.*,$NEW.SALES.X"}, "User supplied DEFAULT unusable"},
      {{std::string(51, 'A')}, "Invalid command syntax."},
      {{"$NEW.SALES.*" + std::string(1100, ',')}, "Invalid command syntax."},
      {{std::string(12000, 'A')}, "Invalid command syntax."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const CommandResult r = Keymend(c.args);
    // Status 2 marks a run that stopped on its parameters.
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(Report(r),
              (std::vector<std::string>{c.message, "Type  KEYMEND -H[ELP]  to get help"}));
  }
}

// Blanks that do not fit the joined parameter text are dropped, and no token is lost. Both long
// tails give the same report as the run without them, and exit 0.
TEST_F(KeymendE2eTest, BlanksThatDoNotFitLoseNoTokenAndAreNoError) {
  RestoredSubvolume();
  // The words are joined with blanks; 1100 of them overflow the token text,
  // but only blanks are left out, and the run is the run without them.
  for (const std::string& tail : {std::string(1100, ' '), std::string(12000, ' ')}) {
    SCOPED_TRACE(tail.size());
    // The second argument consists only of blanks, and it is joined to the first with a blank.
    const CommandResult r = Keymend({"$NEW.SALES.CUST,,LISTONLY", tail});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(Report(r), Report(Keymend({"$NEW.SALES.CUST,,LISTONLY"})));
  }
}

// A repair marks changed files "modified". A second run over the same files finds nothing to move
// and reports them "OK".
TEST_F(KeymendE2eTest, RestoredSubvolumeIsRepairedThenOk) {
  RestoredSubvolume();
  const CommandResult first = Keymend({"$NEW.SALES.*,$NEW.SALES"});
  EXPECT_EQ(first.exit_status, 0) << first.err;
  EXPECT_EQ(Report(first), (std::vector<std::string>{
                               ReportLine("$NEW.SALES.CUST", "modified"),
                               ReportLine("$NEW.SALES.ORDERS", "modified"),
                           }));
  // Both entries of ORDERS now name $NEW.SALES, in their original order.
  EXPECT_NE(Json("$NEW.SALES.ORDERS")
                .find("\"altfiles\":[\"$NEW.SALES.ORDALT1\",\"$NEW.SALES.ORDALT2\"]"),
            std::string::npos)
      << Json("$NEW.SALES.ORDERS");
  // The originals are untouched.
  EXPECT_NE(Json("$OLD.SALES.ORDERS").find("\"$OLD.SALES.ORDALT1\""), std::string::npos);

  // Running again is harmless: every entry already points to $NEW.SALES.
  const CommandResult second = Keymend({"$NEW.SALES.*,$NEW.SALES"});
  EXPECT_EQ(Report(second), (std::vector<std::string>{
                                ReportLine("$NEW.SALES.CUST", "OK"),
                                ReportLine("$NEW.SALES.ORDERS", "OK"),
                            }));
}

// A bare file name is completed from NSK_DEFAULTS. With no default part, the entry is moved to the
// file's own location, $NEW.SALES.
TEST_F(KeymendE2eTest, DefaultLocationComesFromTheProcess) {
  RestoredSubvolume();
  const CommandResult r = Keymend({"CUST"}, {{"NSK_DEFAULTS", "$NEW.SALES"}});
  EXPECT_EQ(Report(r), std::vector<std::string>{ReportLine("$NEW.SALES.CUST", "modified")});
  EXPECT_NE(Json("$NEW.SALES.CUST").find("\"$NEW.SALES.CUSTALT\""), std::string::npos);
}

TEST_F(KeymendE2eTest, LongestNamesWithANodePart) {
  // A second node under its own root, with an eight-letter node name, so a name of maximal length
  // with a node part can be built.
  CommandResult init = RunCommand({kNskfile, "init", "--node", "\\NODEABC"},
                                  {{"NSK_ROOT", dir_.path() + "/long"}}, dir_.path());
  ASSERT_EQ(init.exit_status, 0) << init.err;
  // All later Nsk calls use the new node.
  env_["NSK_ROOT"] = dir_.path() + "/long";
  Nsk({"volume", "add", "$VOLUMEX"});
  Nsk({"create", "$VOLUMEX.SUBVOLUM.FILENAME", "--altfile", "$DATA.OLD.ALTFILEA"});
  Nsk({"create", "$VOLUMEX.SUBVOLUM.FILENAM", "--altfile", "$DATA.OLD.ALTFILEB"});
  const CommandResult r = Keymend({"\\NODEABC.$VOLUMEX.SUBVOLUM.*,$VOLUMEX.SUBVOLUM"});
  const std::string longest = "\\NODEABC.$VOLUMEX.SUBVOLUM.FILENAME";
  // The name has four parts of eight letters each: "\NODEABC" is 8, and ".$VOLUMEX", ".SUBVOLUM"
  // and ".FILENAME" are 9 each, making 35 in all. The report must hold it whole.
  ASSERT_EQ(longest.size(), 35u);
  EXPECT_EQ(Report(r), (std::vector<std::string>{
                           ReportLine("\\NODEABC.$VOLUMEX.SUBVOLUM.FILENAM", "modified"),
                           ReportLine(longest, "modified"),
                       }));
  // The file part ALTFILEA is kept; only its system, volume and subvolume are replaced.
  EXPECT_NE(Json("$VOLUMEX.SUBVOLUM.FILENAME").find("\"$VOLUMEX.SUBVOLUM.ALTFILEA\""),
            std::string::npos);
}

// Each extended wild-card template is checked against six files. A dry run with LISTONLY gives the
// matches without changing anything.
TEST_F(KeymendE2eTest, ExtendedWildCardsSelectExactlyTheRightFiles) {
  for (const char* f : {"ORD", "ORD1", "ORD12", "ORDX", "ORD1X", "ORDXY"}) {
    Nsk({"create", std::string("$NEW.SALES.") + f, "--altfile", "$OLD.SALES.ALT"});
  }
  const struct {
    const char* template_;
    std::vector<std::string> files;
  } cases[] = {
      {"$NEW.SALES.ORD{..n}", {"ORD", "ORD1", "ORD12"}},
      {"$NEW.SALES.ORD+", {"ORD", "ORD1", "ORD12"}},
      {"$NEW.SALES.ORD{a..a}", {"ORDX", "ORDXY"}},
      {"$NEW.SALES.ORD~-", {"ORD1", "ORD1X"}},
      {"$NEW.SALES.ORD?", {"ORD1", "ORDX"}},
      {"$NEW.SALES.ord{n}{a}", {"ORD1X"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.template_);
    std::vector<std::string> expected;
    for (const std::string& f : c.files)
      expected.push_back(ReportLine("$NEW.SALES." + f, "to be modified"));
    std::vector<std::string> got;
    for (const std::string& line :
         Report(Keymend({std::string(c.template_) + ",$NEW.SALES,LISTONLY"}))) {
      // Detail lines start with four blanks and are dropped, leaving one line per matched file.
      if (line.rfind("    ", 0) != 0) got.push_back(line);
    }
    EXPECT_EQ(got, expected);
  }
}

// When the running user may not write a head file, that file is reported with error 48 and keeps
// its label. Files the user owns are still repaired, and the run exits 1.
TEST_F(KeymendE2eTest, FileTheUserMayNotWriteKeepsItsLabel) {
  Nsk({"create", "$NEW.SALES.MINE", "--altfile", "$OLD.SALES.A", "--owner", "SALES.ANN", "--secure",
       "AOAO"});
  Nsk({"create", "$NEW.SALES.THEIRS", "--altfile", "$OLD.SALES.B", "--owner", "OTHER.BOB",
       "--secure", "AOAO"});
  const std::string before = Json("$NEW.SALES.THEIRS");
  // The run is made as the owner of MINE, who is not the owner of THEIRS.
  const CommandResult r = Keymend({"$NEW.SALES.*,$NEW.SALES"}, {{"NSK_USER", "SALES.ANN"}});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(Report(r), (std::vector<std::string>{
                           ReportLine("$NEW.SALES.MINE", "modified"),
                           ReportLine("$NEW.SALES.THEIRS", " in error: 48"),
                       }));
  EXPECT_EQ(Json("$NEW.SALES.THEIRS"), before);
}

TEST_F(KeymendE2eTest, ListOnlyChangesNothingAndShowsThePlan) {
  RestoredSubvolume();
  // With ORDALT2 purged, its new name on $NEW names no file. The dry run flags this but still
  // counts it as a change.
  Nsk({"purge", "$NEW.SALES.ORDALT2"});
  // The dump is taken after the purge, so only the dry runs are checked for writes.
  const std::string before = Dump();
  ASSERT_FALSE(before.empty());
  const struct {
    const char* parameters;
    std::vector<std::string> report;
  } cases[] = {
      {"$NEW.SALES.*,$NEW.SALES,LISTONLY",
       {
           ReportLine("$NEW.SALES.CUST", "to be modified"),
           "    $OLD.SALES.CUSTALT -> $NEW.SALES.CUSTALT",
           ReportLine("$NEW.SALES.ORDERS", "to be modified"),
           "    $OLD.SALES.ORDALT1 -> $NEW.SALES.ORDALT1",
           "    $OLD.SALES.ORDALT2 -> $NEW.SALES.ORDALT2  (no such file)",
       }},
      // A file of another node cannot be looked up from here.
      {"$OLD.SALES.ORDERS,\\XYZ.$NEW.SALES,LISTONLY",
       {
           ReportLine("$OLD.SALES.ORDERS", "to be modified"),
           "    $OLD.SALES.ORDALT1 -> \\XYZ.$NEW.SALES.ORDALT1  (another node)",
           "    $OLD.SALES.ORDALT2 -> \\XYZ.$NEW.SALES.ORDALT2  (another node)",
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameters);
    const CommandResult r = Keymend({c.parameters});
    // Status 0: names that are missing or on another node are notes in the plan, not errors.
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(Report(r), c.report);
  }
  // Neither dry run changed any byte of the catalog.
  EXPECT_EQ(Dump(), before);
}

// The --raw-altlist text of a label with one key and the alternate-key file
// names `names`, exactly as given, legal or not.
std::string RawAltList(const std::vector<std::string>& names) {
  std::string bytes;
  // Appends v as a 16-bit word, low byte first; word(1) appends the bytes 01 00.
  auto word = [&bytes](size_t v) {
    bytes += static_cast<char>(v & 0xFF);
    bytes += static_cast<char>((v >> 8) & 0xFF);
  };
  word(1);
  // Six zero words follow the key count.
  for (int i = 0; i < 6; ++i) word(0);
  word(names.size());
  // The length of each name, in order, before any name text; "$OLD.SALES.W1" gives 13, written as
  // "0d00".
  for (const std::string& n : names) word(n.size());
  // The names are appended back to back, with no separators.
  for (const std::string& n : names) bytes += n;
  // Each byte becomes two lower-case hex digits, high nibble first.
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// What the dry run says is what the real run then does: a head file the
// user may not write, labels with a name the label write refuses (also on a
// file the user may not write: the names are refused first), a new name
// that names no file, a name that cannot be moved at all (FILENAME_EDIT_
// refuses it: an error of the head file, never OK), beside files that are
// changed or already right.
TEST_F(KeymendE2eTest, ListOnlyForeseesTheRealRunLineForLine) {
  const std::vector<std::string> ann = {"--owner", "SALES.ANN", "--secure", "AOAO"};
  const std::vector<std::string> bob = {"--owner", "OTHER.BOB", "--secure", "AOAO"};
  // Adds "create" in front and the owner and security options at the end, then runs nskfile.
  auto create = [this](std::vector<std::string> args, const std::vector<std::string>& owner) {
    args.insert(args.begin(), "create");
    args.insert(args.end(), owner.begin(), owner.end());
    Nsk(args);
  };
  // $NEW.SALES.A1 exists, so moving $OLD.SALES.A1 there names a real file, while GONE1 has no such
  // file.
  create({"$NEW.SALES.A1"}, ann);
  create({"$NEW.SALES.MINE", "--altfile", "$OLD.SALES.A1"}, ann);
  create({"$NEW.SALES.GONE", "--altfile", "$OLD.SALES.A1", "--altfile", "$OLD.SALES.GONE1"}, ann);
  // RIGHT already names $NEW.SALES.A1, so it is reported OK.
  create({"$NEW.SALES.RIGHT", "--altfile", "$NEW.SALES.A1"}, ann);
  create({"$NEW.SALES.THEIRS", "--altfile", "$OLD.SALES.A1"}, bob);
  // The raw lists let labels hold names that create would not accept: a wild-card name (WILD,
  // BOTH) and a name without a file part (PART). BAD has a file part that starts with a digit, and
  // BAD9 has a nine-letter file part.
  create({"$NEW.SALES.WILD", "--raw-altlist", RawAltList({"$OLD.SALES.W1", "$OLD.SALES.W*"})}, ann);
  create({"$NEW.SALES.PART", "--raw-altlist", RawAltList({"$OLD.SALES.P1", "$OLD.SALES"})}, ann);
  create({"$NEW.SALES.BOTH", "--raw-altlist", RawAltList({"$OLD.SALES.B1", "$OLD.SALES.B*"})}, bob);
  create({"$NEW.SALES.BAD", "--raw-altlist", RawAltList({"$OLD.SALES.1BAD"})}, ann);
  create({"$NEW.SALES.BAD9", "--raw-altlist", RawAltList({"$NEW.SALES.A1", "$OLD.SALES.ABCDEFGHI"})},
         ann);
  // Both the dry run and the real run act as the owner of most of these files.
  const std::map<std::string, std::string> as_ann = {{"NSK_USER", "SALES.ANN"}};

  const std::string before = Dump();
  const CommandResult dry = Keymend({"$NEW.SALES.*,$NEW.SALES,LISTONLY"}, as_ann);
  EXPECT_EQ(Dump(), before) << "the dry run changed the catalog";
  const CommandResult real = Keymend({"$NEW.SALES.*,$NEW.SALES"}, as_ann);

  // Refused names give 21 before write access is checked, so BOTH, owned by the other user, shows
  // 21, not 48. BAD and BAD9 give 13.
  EXPECT_EQ(Report(real), (std::vector<std::string>{
                              ReportLine("$NEW.SALES.BAD", " in error: 13"),
                              ReportLine("$NEW.SALES.BAD9", " in error: 13"),
                              ReportLine("$NEW.SALES.BOTH", " in error: 21"),
                              ReportLine("$NEW.SALES.GONE", "modified"),
                              ReportLine("$NEW.SALES.MINE", "modified"),
                              ReportLine("$NEW.SALES.PART", " in error: 21"),
                              ReportLine("$NEW.SALES.RIGHT", "OK"),
                              ReportLine("$NEW.SALES.THEIRS", " in error: 48"),
                              ReportLine("$NEW.SALES.WILD", " in error: 21"),
                          }));
  // The dry run gives the same per-file lines, with "to be modified" in place of "modified" and
  // the planned moves below each.
  EXPECT_EQ(Report(dry), (std::vector<std::string>{
                             ReportLine("$NEW.SALES.BAD", " in error: 13"),
                             ReportLine("$NEW.SALES.BAD9", " in error: 13"),
                             ReportLine("$NEW.SALES.BOTH", " in error: 21"),
                             ReportLine("$NEW.SALES.GONE", "to be modified"),
                             "    $OLD.SALES.A1 -> $NEW.SALES.A1",
                             "    $OLD.SALES.GONE1 -> $NEW.SALES.GONE1  (no such file)",
                             ReportLine("$NEW.SALES.MINE", "to be modified"),
                             "    $OLD.SALES.A1 -> $NEW.SALES.A1",
                             ReportLine("$NEW.SALES.PART", " in error: 21"),
                             ReportLine("$NEW.SALES.RIGHT", "OK"),
                             ReportLine("$NEW.SALES.THEIRS", " in error: 48"),
                             ReportLine("$NEW.SALES.WILD", " in error: 21"),
                         }));
  // An error in any file makes both runs exit 1, and the dry run writes nothing to stderr.
  EXPECT_EQ(dry.exit_status, 1);
  EXPECT_EQ(real.exit_status, 1);
  EXPECT_EQ(dry.err, "");
}

TEST_F(KeymendE2eTest, RejectedTemplate) {
  // A template that cannot be parsed stops the run before any file is touched.
  const CommandResult r = Keymend({"{*"});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(Report(r), (std::vector<std::string>{"File name template invalid: {*",
                                                 "No action so far: Operation terminated."}));
}

// The /OUT run option sends all output to a file. Printing that file gives exactly what the
// terminal got.
TEST_F(KeymendE2eTest, OutFileReceivesTheSameRecords) {
  Nsk({"create", "$NEW.LOGS.RUNLOG", "--type", "2"});
  const CommandResult to_terminal = Keymend({"-h"});
  // The first argument opens the run options and the second closes them, with "-h" after them.
  const CommandResult to_file = Keymend({"/OUT", "$NEW.LOGS.RUNLOG/", "-h"});
  EXPECT_EQ(to_file.exit_status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(Nsk({"print", "$NEW.LOGS.RUNLOG"}).out, to_terminal.out);
}

TEST_F(KeymendE2eTest, UnopenableOutFileGivesASilentRunThatStillWorks) {
  RestoredSubvolume();
  // The OUT file does not exist. The run prints nothing anywhere, yet still repairs and exits 0.
  const CommandResult r = Keymend({"/OUT $NEW.NO.SUCH/", "$NEW.SALES.*,$NEW.SALES"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(Json("$NEW.SALES.CUST").find("\"$NEW.SALES.CUSTALT\""), std::string::npos);
}

// NSK_ROOT points at a directory that was never set up.
TEST_F(KeymendE2eTest, MissingNodeIsReportedAndNothingIsCreated) {
  const std::string missing = dir_.path() + "/nowhere";
  const CommandResult r = RunCommand({kKeymend, "-h"}, {{"NSK_ROOT", missing}}, dir_.path());
  // This status is distinct from keymend's own 0, 1 and 2. Stdout is empty, and stderr names the
  // path and points to `nskfile init`.
  EXPECT_EQ(r.exit_status, nsk::kNeverStartedExitStatus);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nskfile init"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace keymend
