// A restore that spans subvolumes and nodes, seen and mended as an
// administrator would before starting the application: nskfile dup, check,
// remap, history and undo, and the restore that maps the names itself.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/node_test.h"

namespace keymend {
namespace {

using ::keymend::testing::CommandResult;
using ::keymend::testing::Lines;
using ::keymend::testing::NodeTest;

// Each line of `lines` that contains `text`.
std::vector<std::string> With(const std::vector<std::string>& lines, const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) out.push_back(line);
  }
  return out;
}

// The names of the $NEW head files once mended: this node's on $NEW, in
// their own subvolumes; the other node's as it was.
const std::map<std::string, std::string> kMended = {
    {"$NEW.SALES.CUSTOMER", "\"$NEW.SALES.CUSTALT\",\"$NEW.SALEIDX.CUSTIDX\""},
    {"$NEW.SALES.ORDERS",
     "\"$NEW.SALES.ORDALT\",\"$NEW.SALEIDX.ORDIDX\",\"\\\\REMOTE.$DATA01.SALES.ORDHIST\""},
};

class RestoreE2eTest : public NodeTest {
 protected:
  RestoreE2eTest() {
    Nsk({"init", "--node", "\\HOME"});
    Nsk({"volume", "add", "$DATA01", "$NEW"});
    // Alternate-key files in the head files' subvolume, in another, and
    // one on another node.
    for (const char* alt : {"$DATA01.SALES.ORDALT", "$DATA01.SALEIDX.ORDIDX",
                            "$DATA01.SALES.CUSTALT", "$DATA01.SALEIDX.CUSTIDX"}) {
      Nsk({"create", alt});
    }
    Nsk({"create", "$DATA01.SALES.ORDERS", "--altfile", "$DATA01.SALES.ORDALT", "--altfile",
         "$DATA01.SALEIDX.ORDIDX", "--altfile", "\\REMOTE.$DATA01.SALES.ORDHIST"});
    Nsk({"create", "$DATA01.SALES.CUSTOMER", "--altfile", "$DATA01.SALES.CUSTALT", "--altfile",
         "$DATA01.SALEIDX.CUSTIDX"});
  }

  // The alternate-key file names of each head file of $NEW, "|"-joined.
  std::map<std::string, std::string> NewNames() {
    std::map<std::string, std::string> out;
    for (const auto& [name, line] : Labels()) {
      if (name.rfind("$NEW.", 0) != 0) continue;
      const size_t at = line.find("\"altfiles\":[");
      if (at == std::string::npos || line.compare(at + 12, 1, "]") == 0) continue;
      out[name] = line.substr(at + 12, line.find(']', at) - at - 12);
    }
    return out;
  }
};

TEST_F(RestoreE2eTest, CheckSeesTheRestoreRemapMendsItUndoPutsItBack) {
  Nsk({"dup", "$DATA01.*.*", "$NEW.*.*"});
  const std::map<std::string, std::string> restored = Labels();

  // Right after the restore every local name of every $NEW head file is
  // the original's file, while its copy waits on $NEW.
  CommandResult check = Nsk({"check", "$NEW.*.*"}, false);
  EXPECT_EQ(check.exit_status, 1) << check.err;
  const std::vector<std::string> lines = Lines(check.out);
  const std::map<std::string, std::string> local = {
      {"$NEW.SALES.ORDERS", "$DATA01.SALES.ORDALT"},
      {"$NEW.SALES.ORDERS ", "$DATA01.SALEIDX.ORDIDX"},
      {"$NEW.SALES.CUSTOMER", "$DATA01.SALES.CUSTALT"},
      {"$NEW.SALES.CUSTOMER ", "$DATA01.SALEIDX.CUSTIDX"},
  };
  for (const auto& [head_key, name] : local) {
    const std::string head = head_key.substr(0, head_key.find(' '));
    const std::string original = "$DATA01.SALES." + head.substr(head.rfind('.') + 1);
    const std::string copy = "$NEW" + name.substr(name.find('.'));
    const std::vector<std::string> about = With(With(lines, head + " -> "), name + ")");
    EXPECT_EQ(With(about, ": shared with " + original).size(), 1u) << check.out;
    EXPECT_EQ(With(about, ": away from its copy: " + copy + " exists").size(), 1u) << check.out;
  }
  EXPECT_EQ(With(lines, "\\REMOTE.$DATA01.SALES.ORDHIST): another node").size(), 1u)
      << check.out;

  // The dry run says what the repair will do, and does nothing.
  const std::vector<std::string> rule = {"--map", "$DATA01.*.*=$NEW.*.*"};
  std::vector<std::string> dry = {"remap", "$NEW.*.*"};
  dry.insert(dry.end(), rule.begin(), rule.end());
  dry.push_back("--listonly");
  EXPECT_EQ(Nsk(dry).exit_status, 0);
  EXPECT_EQ(Labels(), restored);

  std::vector<std::string> repair = {"remap", "$NEW.*.*"};
  repair.insert(repair.end(), rule.begin(), rule.end());
  const CommandResult remap = Nsk(repair);
  EXPECT_NE(remap.out.find("undo"), std::string::npos) << remap.out;
  // Exactly the local names changed; the other node's name is as it was.
  EXPECT_EQ(NewNames(), kMended);

  // Clean but for the name on the other node: a warning, which --strict
  // counts.
  check = Nsk({"check", "$NEW.*.*"});
  EXPECT_EQ(Lines(check.out),
            (std::vector<std::string>{
                "$NEW.SALES.ORDERS -> ALTFILE (2, \\REMOTE.$DATA01.SALES.ORDHIST): another node"}));
  EXPECT_EQ(Nsk({"check", "$NEW.*.*", "--strict"}, false).exit_status, 1);
  // And the originals no longer share their files with the copies.
  EXPECT_EQ(Nsk({"check", "$DATA01.*.*"}).exit_status, 0);

  const std::vector<std::string> history = Lines(Nsk({"history", "--run", "last"}).out);
  EXPECT_EQ(history.size(), 2u) << Nsk({"history", "--run", "last"}).out;
  EXPECT_EQ(With(history, "$NEW.SALES.ORDERS: ").size(), 1u);
  EXPECT_EQ(With(history, "$NEW.SALES.CUSTOMER: ").size(), 1u);

  Nsk({"undo", "last"});
  EXPECT_EQ(Labels(), restored);
}

TEST_F(RestoreE2eTest, TheRestoreThatMapsGivesCopiesThatCheckFindsClean) {
  Nsk({"dup", "$DATA01.*.*", "$NEW.*.*", "--map-names"});
  EXPECT_EQ(NewNames(), kMended);
  EXPECT_EQ(Nsk({"check", "$*.*.*"}).exit_status, 0);
  EXPECT_EQ(Nsk({"check", "$*.*.*", "--strict"}, false).exit_status, 1);
  // One run for the whole restore.
  const std::vector<std::string> runs = Lines(Nsk({"history"}).out);
  ASSERT_FALSE(runs.empty());
  EXPECT_NE(runs.back().find("nskfile dup $DATA01.*.* $NEW.*.* --map-names"), std::string::npos)
      << runs.back();
}

}  // namespace
}  // namespace keymend
