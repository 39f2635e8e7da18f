/*
 * Tests how file names become the 24-byte old form and how startup messages are laid out, with
 * defaults \NODE.$DATA.USER. The old form is volume, subvolume and file, each upper-cased and
 * blank-padded to 8 bytes. Names missing parts take them from the defaults, and the default node
 * is dropped. A message starts with word -1. Then come the default volume and subvolume in 16
 * bytes, the in-file and out-file in 24 bytes each, and the parameter text with a zero byte, so
 * parameters start at byte 66.
 */
#include "nsk/format/startup_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace nsk {
namespace {

const NameDefaults kDefaults{"\\NODE", "$DATA", "USER"};

// The message's bytes, never more than its words hold.
std::string Bytes(const StartupMessage& message) {
  // A negative length counts as zero, and taking the minimum with the words' size keeps the copy
  // inside the buffer.
  const size_t length = message.length < 0 ? 0 : static_cast<size_t>(message.length);
  return std::string(reinterpret_cast<const char*>(message.words.data()),
                     std::min(length, 2 * message.words.size()));
}

TEST(OldFileNameTest, AcceptedNames) {
  struct Case {
    const char* name;
    const char* old_form;
  } cases[] = {
      {"$TERM.#HOME", "$TERM   #HOME           "},
      {"$term.#home", "$TERM   #HOME           "},
      {"$TAPE", "$TAPE                   "},
      {"orders", "$DATA   USER    ORDERS  "},
      {"sales.orders", "$DATA   SALES   ORDERS  "},
      {"$D2.SALES.ORDERS", "$D2     SALES   ORDERS  "},
      {"\\node.$d2.s.f", "$D2     S       F       "},
      {"$ABCDEFG.ABCDEFGH.A1234567", "$ABCDEFGABCDEFGHA1234567"},
  };
  // Two parts starting with $ are a volume and a subvolume with a blank file, as $TERM.#HOME
  // shows. Two parts without $ are a subvolume and a file on the default volume.
  for (const Case& c : cases) {
    EXPECT_EQ(ToOldFileName(c.name, kDefaults), std::optional<std::string>(c.old_form)) << c.name;
  }
}

TEST(OldFileNameTest, NamesWithoutAnOldForm) {
  const char* errors[] = {
      "",
      "\\OTHER.$DATA.S.F",  // another node
      "\\NODE",
      "\\NODE.S.F",
      "$DATA.SALES",  // a subvolume, not a file
      "$TERM.#HOME.X",
      "$DATA.#Q.F",
      "a.b.c.d",
      "1ABC",
      "$ABCDEFGH.S.F",  // volume of 8
      "S.ABCDEFGHI",    // file id of 9
      "S*.F",
      "$DATA..F",
      "ORDERS.",
  };
  // A name with no old form gives 24 blanks from OldFileNameOrBlanks.
  for (const char* name : errors) {
    EXPECT_EQ(ToOldFileName(name, kDefaults), std::nullopt) << name;
    EXPECT_EQ(OldFileNameOrBlanks(name, kDefaults), std::string(24, ' ')) << name;
  }
}

TEST(StartupMessageTest, ExactLayout) {
  const StartupMessage message =
      BuildStartupMessage({"\\NODE", "$DATA1", "sales"}, kHomeTerminal, "log", "$X.*, LISTONLY");
  // 2 + 16 + 24 + 24 = 66 bytes, then the 14 parameter bytes and their zero, for 81. The out-file
  // "log" takes $DATA1 and SALES from the given defaults.
  std::string expected("\xFF\xFF", 2);
  expected += "$DATA1  SALES   ";
  expected += "$TERM   #HOME           ";
  expected += "$DATA1  SALES   LOG     ";
  expected += "$X.*, LISTONLY";
  expected += '\0';
  ASSERT_EQ(message.length, 66 + 14 + 1);
  ASSERT_GE(message.words.size() * 2, static_cast<size_t>(message.length));
  EXPECT_EQ(Bytes(message), expected);
  EXPECT_EQ(message.words[0], -1);
}

TEST(StartupMessageTest, EmptyParametersAndOddLength) {
  // 67 bytes: the last word is padded with a zero byte that is not counted.
  StartupMessage message = BuildStartupMessage(kDefaults, kHomeTerminal, kHomeTerminal, "");
  EXPECT_EQ(message.length, 67);
  ASSERT_EQ(message.words.size(), 34u);
  const char* bytes = reinterpret_cast<const char*>(message.words.data());
  EXPECT_EQ(std::string(bytes + 42, 24), "$TERM   #HOME           ");
  EXPECT_EQ(bytes[66], '\0');
  EXPECT_EQ(bytes[67], '\0');

  // One parameter byte plus the zero gives 68, which is still 34 words.
  message = BuildStartupMessage(kDefaults, kHomeTerminal, kHomeTerminal, "A");
  EXPECT_EQ(message.length, 68);
  EXPECT_EQ(message.words.size(), 34u);
}

TEST(StartupMessageTest, OutFileThatHasNoOldFormIsBlank) {
  // An out-file on another node has no old form, so its field is 24 blanks, and "P" is followed by
  // its zero.
  const StartupMessage message =
      BuildStartupMessage(kDefaults, kHomeTerminal, "\\FAR.$DATA.S.F", "P");
  EXPECT_EQ(Bytes(message).substr(42, 24), std::string(24, ' '));
  EXPECT_EQ(Bytes(message).substr(66), std::string("P", 2));
}

// The fields go on the wire as given, padded but never checked, so that
// tests can build the messages no command interpreter would send.
TEST(AssembleStartupMessageTest, LaysOutTheFieldsAsGiven) {
  const StartupMessage message =
      AssembleStartupMessage("$DATA", "USER", OldFileNameFromParts("$TERM", "#HOME", ""),
                             OldFileNameFromParts("$TERM", "#HOME", ""), std::string("X,Y\0", 4));
  // 66 + 4 = 70: the given parameter bytes, their own zero included, are counted as they are, with
  // no zero added.
  ASSERT_EQ(message.length, 70);
  ASSERT_GE(message.words.size() * 2, static_cast<size_t>(message.length));
  const char* bytes = reinterpret_cast<const char*>(message.words.data());
  EXPECT_EQ(message.words[0], -1);
  EXPECT_EQ(std::string(bytes + 2, 16), "$DATA   USER    ");
  EXPECT_EQ(std::string(bytes + 42, 24), "$TERM   #HOME           ");
  EXPECT_EQ(std::string(bytes + 66, 4), std::string("X,Y\0", 4));
}

}  // namespace
}  // namespace nsk
