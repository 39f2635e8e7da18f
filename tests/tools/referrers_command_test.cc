// nskfile info NAME --referrers end to end: the real binary on a node in a
// temporary directory, with the labels written by other processes between
// the questions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nsk/format/alt_key_list.h"
#include "tests/support/node_test.h"

namespace keymend {
namespace {

using ::keymend::testing::CommandResult;
using ::keymend::testing::NodeTest;

// `files` as the hex digits of --raw-altlist, one key for each.
std::string RawList(const std::vector<std::string>& files) {
  nsk::AltKeyList list;
  for (size_t i = 0; i < files.size(); ++i) {
    nsk::AltKey key;
    key.specifier = static_cast<int16_t>('K' << 8 | ('A' + i));
    key.length = 4;
    key.file_number = static_cast<int16_t>(i);
    list.keys.push_back(key);
  }
  list.files = files;
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : nsk::EncodeAltKeyList(list)) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

class ReferrersCommandTest : public NodeTest {
 protected:
  // Head files that name $DATA.APP.ALT in each way a label can, one that
  // names another node's file of that name, and a damaged label.
  ReferrersCommandTest() {
    Nsk({"init", "--node", "\\test", "--defaults", "$data.app"});
    Nsk({"volume", "add", "$OLD"});
    Nsk({"create", "ORDERS", "--altfile", "ALT", "--altfile", "$OLD.APP.ALT"});
    Nsk({"create", "TWICE", "--raw-altlist", RawList({"$DATA.APP.ALT", "\\TEST.$data.app.alt"})});
    Nsk({"create", "$OLD.APP.ORDERS", "--altfile", "$DATA.APP.ALT", "--altfile",
         "\\FAR.$DATA.APP.ALT"});
    Nsk({"create", "DAMAGED", "--raw-altlist", "FFFF"});
  }

  std::string Referrers(const std::string& name, const std::string& more = "") {
    std::vector<std::string> args = {"info", name, "--referrers"};
    if (!more.empty()) args.push_back(more);
    const CommandResult r = Nsk(args);
    EXPECT_EQ(r.err, "") << name;
    return r.out;
  }
};

TEST_F(ReferrersCommandTest, ListsTheHeadFilesNamingAFileWithTheirNumbers) {
  const std::string alt =
      "$DATA.APP.ORDERS (0)\n"
      "$DATA.APP.TWICE (0, 1)\n"
      "$OLD.APP.ORDERS (0)\n";
  const struct {
    const char* name;
    std::string out;
  } cases[] = {
      {"ALT", alt},
      {"$data.app.alt", alt},
      {"\\TEST.$DATA.APP.ALT", alt},
      {"app.alt", alt},
      {"\\FAR.$DATA.APP.ALT", "$OLD.APP.ORDERS (1)\n"},
      {"\\far.$data.app.alt", "$OLD.APP.ORDERS (1)\n"},
      {"$OLD.APP.ALT", "$DATA.APP.ORDERS (1)\n"},
      {"NOBODY", ""},  // no file, and no label names it: no line, exit 0
      {"ORDERS", ""},  // a head file no label names
  };
  for (const auto& c : cases) EXPECT_EQ(Referrers(c.name), c.out) << c.name;

  EXPECT_EQ(Referrers("ALT", "--json"),
            "{\"file\":\"$DATA.APP.ALT\",\"referrer\":\"$DATA.APP.ORDERS\",\"numbers\":[0]}\n"
            "{\"file\":\"$DATA.APP.ALT\",\"referrer\":\"$DATA.APP.TWICE\",\"numbers\":[0,1]}\n"
            "{\"file\":\"$DATA.APP.ALT\",\"referrer\":\"$OLD.APP.ORDERS\",\"numbers\":[0]}\n");
  EXPECT_EQ(
      Referrers("\\FAR.$DATA.APP.ALT", "--json"),
      "{\"file\":\"\\\\FAR.$DATA.APP.ALT\",\"referrer\":\"$OLD.APP.ORDERS\",\"numbers\":[1]}\n");
}

TEST_F(ReferrersCommandTest, RefusesWhatIsNotOneFileName) {
  const std::vector<std::string> errors[] = {
      {"info", "ALT*", "--referrers"},
      {"info", "{ALT,X}", "--referrers"},
      {"info", "$DATA.APP", "--referrers"},
      {"info", "$DATA.APP.ALTERNATE1", "--referrers"},
      {"info", "ALT", "--referrers", "--detail"},
      {"info", "ALT", "X", "--referrers"},
  };
  for (const auto& args : errors) {
    const CommandResult r = Nsk(args, false);
    EXPECT_EQ(r.exit_status, 1) << args[1];
    EXPECT_EQ(r.out, "") << args[1];
    EXPECT_EQ(r.err.rfind("nskfile info: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
  }
}

// Each question is answered from the node as it is: what another process
// wrote between two questions shows in the second answer, whichever write
// it was.
TEST_F(ReferrersCommandTest, FollowsWhatOtherProcessesWriteBetweenTwoQuestions) {
  EXPECT_EQ(Referrers("$NEW.APP.ALT"), "");
  const struct {
    const char* what;
    std::vector<std::string> write;  // an nskfile command; keymend when it starts with "/"
    std::string alt;                 // the answer for $DATA.APP.ALT after it
    std::string moved;               // and for $NEW.APP.ALT
  } steps[] = {
      {"alter",
       {"alter", "ORDERS", "--altfile", "0:$NEW.APP.ALT"},
       "$DATA.APP.TWICE (0, 1)\n$OLD.APP.ORDERS (0)\n",
       "$DATA.APP.ORDERS (0)\n"},
      {"dup",
       {"dup", "$OLD.APP.ORDERS", "$OLD.COPY.*"},
       "$DATA.APP.TWICE (0, 1)\n$OLD.APP.ORDERS (0)\n$OLD.COPY.ORDERS (0)\n",
       "$DATA.APP.ORDERS (0)\n"},
      {"purge",
       {"purge", "TWICE"},
       "$OLD.APP.ORDERS (0)\n$OLD.COPY.ORDERS (0)\n",
       "$DATA.APP.ORDERS (0)\n"},
      // Both names of each head, this node's and \FAR's, move to one.
      {"keymend",
       {"/", "$OLD.*.ORDERS,$NEW.APP"},
       "",
       "$DATA.APP.ORDERS (0)\n$OLD.APP.ORDERS (0, 1)\n$OLD.COPY.ORDERS (0, 1)\n"},
      {"create",
       {"create", "$DATA.B.H", "--altfile", "$DATA.APP.ALT", "--altfile", "$NEW.APP.ALT"},
       "$DATA.B.H (0)\n",
       "$DATA.APP.ORDERS (0)\n$DATA.B.H (1)\n$OLD.APP.ORDERS (0, 1)\n$OLD.COPY.ORDERS (0, 1)\n"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.write[0] == "/") {
      const CommandResult run = Keymend({step.write[1]});
      ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    } else {
      Nsk(step.write);
    }
    EXPECT_EQ(Referrers("ALT"), step.alt);
    EXPECT_EQ(Referrers("$NEW.APP.ALT"), step.moved);
  }
}

}  // namespace
}  // namespace keymend
