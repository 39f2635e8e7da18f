// GETSTARTUP on crafted startup messages.
#include "driver/startup.h"

#include "tests/support/program_test.h"

namespace keymend {
namespace {

using ::keymend::testing::ProgramTest;
using ::nsk::OldFileNameFromParts;

class StartupTest : public ProgramTest {
 protected:
  // Take builds a startup message whose default volume and subvolume are $DATA and USER, and hands
  // its words and length to GETSTARTUP; the OUT file defaults to the home terminal.
  void Take(const std::string& in, const std::string& parameters,
            const std::string& out = OldFileNameFromParts("$TERM", "#HOME", "")) {
    const nsk::StartupMessage message =
        nsk::AssembleStartupMessage("$DATA", "USER", in, out, parameters);
    GETSTARTUP(nullptr, nullptr, message.words.data(), message.length, 0);
  }
  static std::vector<std::string> Tokens() {
    std::vector<std::string> out;
    // Only the first COUNT entries are tokens; each is read as PTR and LEN into the line buffer.
    for (int i = 0; i < TOKENTABLE.COUNT; ++i) {
      out.emplace_back(TOKENTABLE.TOKEN[i].PTR, TOKENTABLE.TOKEN[i].LEN);
    }
    return out;
  }
  static std::string DefaultLocation() { return {DEFAULTLOCATION, size_t(DEFAULTLOCATIONLEN)}; }
};

TEST_F(StartupTest, ParameterStrings) {
  struct Case {
    const char* label;
    std::string parameters;
    std::vector<std::string> tokens;
  } cases[] = {
      {"exactly 66 bytes", "", {}},
      {"starts with NUL", std::string("\0X,Y", 4), {}},
      {"NUL in the middle", std::string("A,B\0C,D", 7), {"A", ",", "B"}},
      {"no NUL at all", "A B", {"A", "B"}},
      {"template and default", "$DATA.SALES.*,$DATA2.SALES\0",
       {"$DATA.SALES.*", ",", "$DATA2.SALES"}},
      {"blanks and commas", "  x ,  , y  \0", {"x", ",", ",", "y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ResetGlobals();
    Take(OldFileNameFromParts("$TERM", "#HOME", ""), c.parameters);
    EXPECT_EQ(Tokens(), c.tokens);
    // The entry after the last token always has LEN 0, even when no token was found.
    EXPECT_EQ(TOKENTABLE.TOKEN[TOKENTABLE.COUNT].LEN, 0);
    EXPECT_FALSE(PARAMETERSCUT);
  }
}

TEST_F(StartupTest, DefaultLocationIsOnlyVolumeAndSubvolumeWhateverTheInFile) {
  // Blanks, 0x7F, NUL bytes, a bare name and a full file name in the IN field all leave the
  // default location as $DATA.USER, which comes from the message's volume and subvolume alone.
  const std::string ins[] = {
      OldFileNameFromParts("$TERM", "#HOME", ""), std::string(24, ' '),
      OldFileNameFromParts("ABC", "", ""),        OldFileNameFromParts("$DATA", "SUB", "FILE"),
      std::string(24, '\x7F'),                   std::string(24, '\0'),
  };
  for (const std::string& in : ins) {
    SCOPED_TRACE(in);
    ResetGlobals();
    Take(in, std::string("\0", 1));
    EXPECT_EQ(DefaultLocation(), "$DATA.USER");
  }
}

TEST_F(StartupTest, MakesExactlyTheThreeNameCalls) {
  Take(OldFileNameFromParts("$TERM", "#HOME", ""), std::string("\0", 1));
  EXPECT_EQ(std::string(OUTFILENAME, size_t(OUTFILENAMELEN)), "$TERM.#HOME");
  // Old names are blank-padded 8-byte fields, 24 bytes in all: the OUT file is converted first,
  // then the default volume and subvolume, with $TERM as the third field, and that result is cut
  // to level 1 to give "$DATA.USER".
  const std::vector<std::string> expected = {
      "OLDFILENAME_TO_FILENAME_(oldfilename=\"$TERM   #HOME           \", filename, maxlen=36, "
      "filename_length)",
      "OLDFILENAME_TO_FILENAME_(oldfilename=\"$DATA   USER    $TERM   \", filename, maxlen=36, "
      "filename_length)",
      "FILENAME_DECOMPOSE_(filename=\"$DATA.USER\", length=10, piece, maxlen=36, piece_length, "
      "level=1, options=2)",
  };
  EXPECT_EQ(fake.calls, expected);
}

TEST_F(StartupTest, ShortMessagesCopyNothingAndHaveNoParameters) {
  // Below 66 words of length nothing is copied, even though "NOT,PART" sits in the words: there
  // are no tokens, and the OUT name, 11 bytes, is set only at 66.
  for (int16_t length : {0, 1, 20, 41, 65, 66}) {
    SCOPED_TRACE(length);
    ResetGlobals();
    const nsk::StartupMessage message = nsk::AssembleStartupMessage(
        "$DATA", "USER", OldFileNameFromParts("$TERM", "#HOME", ""),
        OldFileNameFromParts("$TERM", "#HOME", ""), "NOT,PART");
    GETSTARTUP(nullptr, nullptr, message.words.data(), length, 0);
    EXPECT_EQ(TOKENTABLE.COUNT, 0);
    EXPECT_EQ(TOKENTABLE.TOKEN[0].LEN, 0);
    EXPECT_EQ(OUTFILENAMELEN, length >= 66 ? 11 : 0);
  }
}

TEST_F(StartupTest, ParametersTooLongForTheBuffersAreFlagged) {
  // PARAMETERSCUT is set when a token is lost: 12000 bytes overflow LINEBUFFER and 400 commas
  // overflow the token text, but 300 commas fit, and an early NUL makes a long message harmless.
  struct Case {
    const char* label;
    std::string parameters;
    bool cut;
  } cases[] = {
      {"longer than LINEBUFFER", std::string(12000, 'A'), true},
      {"NUL early in a long message", std::string("A,B\0", 4) + std::string(11000, 'x'), false},
      {"does not fit the token text", std::string(400, ',') + '\0', true},
      {"fits the token text", std::string(300, ',') + '\0', false},
      // Past LINEBUFFER the parser's own rule holds: only a lost token cuts.
      {"blanks past LINEBUFFER", "A" + std::string(kLineBufferBytes - 1, ' ') + "   ", false},
      {"a lone quotation mark past LINEBUFFER",
       "A" + std::string(kLineBufferBytes - 1, ' ') + "\"", false},
      {"a quoted word past LINEBUFFER",
       "A" + std::string(kLineBufferBytes - 1, ' ') + "\"B\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ResetGlobals();
    Take(OldFileNameFromParts("$TERM", "#HOME", ""), c.parameters);
    EXPECT_EQ(PARAMETERSCUT, c.cut);
    // Whatever the case, the line buffer never holds more than kLineBufferBytes.
    EXPECT_LE(LINENEXT - LINESTART, kLineBufferBytes);
  }
}

}  // namespace
}  // namespace keymend
