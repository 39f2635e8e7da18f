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
    // 533 keys and 100 alternate-key files (the most a label holds) with
    // 8-character file ids: moved where every name is 34 bytes long, the
    // list is exactly 10000 bytes.
    std::vector<std::string> args = {"create", "$DATA.SALES.BIG"};
    for (int k = 0; k < 533; ++k) {
      args.push_back("--altkey");
      args.push_back("K" + std::string(1, static_cast<char>('A' + k % 26)) + ":4:0:0");
    }
    for (int i = 0; i < 100; ++i) {
      char name[24];
      std::snprintf(name, sizeof name, "$OLD.SALES.F%07d", i);
      args.push_back("--altfile");
      args.push_back(name);
    }
    Nsk(args);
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
