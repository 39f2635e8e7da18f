// A label is never written longer than the program can read back: a list
// that a longer location would make outgrow the 10000 bytes a label is read
// into is refused with 563, in a dry run as in a real one, and the label
// stays as it was; a location that fits works up to the last byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/node_test.h"

namespace keymend {
namespace {

using ::keymend::testing::CommandResult;
using ::keymend::testing::NodeTest;
using ::keymend::testing::ReportLine;

class LongLabelE2eTest : public NodeTest {
 protected:
  LongLabelE2eTest() {
    Nsk({"init"});
    // 65 keys and 256 alternate-key files with 8-character file ids: moved
    // where every name is 34 bytes long, the list is exactly 10000 bytes.
    // More files than a label write takes, so the label is given raw.
    std::string bytes;
    auto word = [&bytes](int v) {
      bytes += static_cast<char>(v & 0xFF);
      bytes += static_cast<char>((v >> 8) & 0xFF);
    };
    word(65);
    for (int k = 0; k < 65; ++k) {
      for (int w : {'K' << 8 | ('A' + k % 26), 4, 0, 0, 0, 0}) word(w);
    }
    word(256);
    std::string names;
    for (int i = 0; i < 256; ++i) {
      char name[24];
      std::snprintf(name, sizeof name, "$OLD.SALES.F%07d", i);
      word(static_cast<int>(std::string(name).size()));
      names += name;
    }
    bytes += names;
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
      hex += kDigits[c >> 4];
      hex += kDigits[c & 15];
    }
    Nsk({"create", "$DATA.SALES.BIG", "--raw-altlist", hex});
  }

  std::vector<std::string> Run(const std::string& parameters) {
    const CommandResult r = Keymend({parameters});
    return Report(r);
  }
};

TEST_F(LongLabelE2eTest, AListThatWouldOutgrowTheReadBufferIsRefused) {
  const std::string before = Labels()["$DATA.SALES.BIG"];
  const std::string too_long = "$DATA.SALES.BIG,\\ABCDEFG.$ABCDEFG.ABCDEFGH";
  const std::vector<std::string> refused = {ReportLine("$DATA.SALES.BIG", " in error: 563")};
  EXPECT_EQ(Run(too_long + ",LISTONLY"), refused);
  EXPECT_EQ(Run(too_long), refused);
  EXPECT_EQ(Labels()["$DATA.SALES.BIG"], before);

  // One byte a name less: the list is exactly as long as a read can take,
  // and the next run reads it back.
  const std::string fits = "$DATA.SALES.BIG,\\ABCDEFG.$ABCDEFG.ABCDEFG";
  EXPECT_EQ(Run(fits), std::vector<std::string>{ReportLine("$DATA.SALES.BIG", "modified")});
  EXPECT_EQ(Run(fits), std::vector<std::string>{ReportLine("$DATA.SALES.BIG", "OK")});
}

}  // namespace
}  // namespace keymend
