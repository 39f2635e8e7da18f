// A template means the same to nskfile as to keymend: on one node, for every
// wild card and brace group, `nskfile info TEMPLATE` lists exactly the head
// files that `keymend 'TEMPLATE,$DATA.MOVED,LISTONLY'` reports, in the same
// order, and `nskfile history TEMPLATE` keeps exactly those files of a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/node_test.h"

namespace keymend {
namespace {

using ::keymend::testing::CommandResult;
using ::keymend::testing::Lines;
using ::keymend::testing::ReportedName;

using Names = std::vector<std::string>;

// Every file is a head file, so that keymend reports each one it visits.
const char* const kFiles[] = {
    "$DATA.USER.O",   "$DATA.USER.O1",  "$DATA.USER.O12", "$DATA.USER.OX", "$DATA.USER.OXY",
    "$DATA.USER.O1X", "$DATA.USER.A7B", "$DATA.USER.AB",  "$DATA.S12.F",   "$DATA.S12.F1",
    "$DATA.SX.F",     "$DATA.SX.FA",    "$DATA1.S1.F2",   "$DATAX.SX.G",
};

const Names kAllO = {"$DATA.USER.O",   "$DATA.USER.O1", "$DATA.USER.O12",
                     "$DATA.USER.O1X", "$DATA.USER.OX", "$DATA.USER.OXY"};

// Partial templates are completed from the node's default, $DATA.USER.
const struct {
  const char* pattern;
  Names files;  // in search order: volume, subvolume, file id
} kCases[] = {
    {"O*", kAllO},
    {"O+", {"$DATA.USER.O", "$DATA.USER.O1", "$DATA.USER.O12"}},
    {"O-", {"$DATA.USER.O", "$DATA.USER.OX", "$DATA.USER.OXY"}},
    {"O?", {"$DATA.USER.O1", "$DATA.USER.OX"}},
    {"O'", {"$DATA.USER.OX"}},
    {"O~", {"$DATA.USER.O1"}},
    {"O~'", {"$DATA.USER.O1X"}},
    {"O{a}", {"$DATA.USER.OX"}},
    {"O{n}", {"$DATA.USER.O1"}},
    {"O{..a}", {"$DATA.USER.O", "$DATA.USER.OX", "$DATA.USER.OXY"}},
    {"O{..n}", {"$DATA.USER.O", "$DATA.USER.O1", "$DATA.USER.O12"}},
    {"O{..*}", kAllO},
    {"O{?}", {"$DATA.USER.O1", "$DATA.USER.OX"}},
    {"O{*}", kAllO},
    {"o{N}{..A}", {"$DATA.USER.O1", "$DATA.USER.O1X"}},
    {"{a}{n}{a}", {"$DATA.USER.A7B", "$DATA.USER.O1X"}},
    {"{..a}", {"$DATA.USER.AB", "$DATA.USER.O", "$DATA.USER.OX", "$DATA.USER.OXY"}},
    {"USER.O{nn}", {"$DATA.USER.O12"}},
    {"$DATA.S{nn}.*", {"$DATA.S12.F", "$DATA.S12.F1"}},
    {"$DATA.S{..a}.F{..a}", {"$DATA.SX.F", "$DATA.SX.FA"}},
    {"$DATA{..n}.S*.F*",
     {"$DATA.S12.F", "$DATA.S12.F1", "$DATA.SX.F", "$DATA.SX.FA", "$DATA1.S1.F2"}},
    {"$DATA+.S+.F+", {"$DATA.S12.F", "$DATA.S12.F1", "$DATA1.S1.F2"}},
    {"$DATA-.S-.*", {"$DATA.SX.F", "$DATA.SX.FA", "$DATAX.SX.G"}},
    {"*.F-", {"$DATA.S12.F", "$DATA.SX.F", "$DATA.SX.FA"}},
    // The system pattern holds each part to its own part of a name; the
    // internal one alone would let "*" span a dot ($DATA.SX.FA for S*A).
    {"$DATA.S*", {"$DATA.S12.F", "$DATA.S12.F1", "$DATA.SX.F", "$DATA.SX.FA"}},
    {"$DATA.S*A", {}},
    {"\\DEMO.$DATA.USER.O+", {"$DATA.USER.O", "$DATA.USER.O1", "$DATA.USER.O12"}},
    {"X*", {}},
};

class TemplateE2eTest : public ::keymend::testing::NodeTest {
 protected:
  TemplateE2eTest() {
    Nsk({"init", "--node", "\\DEMO"});
    Nsk({"volume", "add", "$DATA1", "$DATAX"});
    for (const char* file : kFiles) Nsk({"create", file, "--altfile", "$OLD.KEYS.ALT"});
  }

  // The head files a LISTONLY run reports, without the node part a
  // template with one gives them.
  Names KeymendVisits(const std::string& pattern) {
    const CommandResult r = Keymend({pattern + ",$DATA.MOVED,LISTONLY"});
    EXPECT_EQ(r.exit_status, 0) << pattern << ": " << r.out << r.err;
    Names names;
    for (const std::string& line : Report(r)) {
      std::string name = ReportedName(line);
      if (name.empty()) continue;
      if (name[0] == '\\') name.erase(0, name.find('.') + 1);
      names.push_back(name);
    }
    return names;
  }

  // The names nskfile prints; none when it says that nothing matches.
  Names Listed(const std::vector<std::string>& args) {
    const CommandResult r = Nsk(args, false);
    if (r.exit_status == 1 && r.err.find("no file matches") != std::string::npos) return {};
    EXPECT_EQ(r.exit_status, 0) << args[1] << ": " << r.err;
    return Lines(r.out);
  }
};

TEST_F(TemplateE2eTest, InfoListsTheHeadFilesKeymendVisits) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(Listed({"info", c.pattern}), c.files);
    EXPECT_EQ(KeymendVisits(c.pattern), c.files);
  }
}

TEST_F(TemplateE2eTest, HistoryKeepsTheFilesOfARunTheTemplateSelects) {
  const CommandResult run = Keymend({"$*.*.*,$DATA.MOVED"});
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pattern);
    Names changed;
    for (const std::string& line : Lines(Nsk({"history", c.pattern, "--run", "last"}).out)) {
      changed.push_back(line.substr(0, line.find(':')));
    }
    EXPECT_EQ(changed, c.files);
  }
}

TEST_F(TemplateE2eTest, BothRefuseTheSameTemplates) {
  const struct {
    std::string pattern;
    const char* nskfile_says;
    const char* keymend_says;
  } errors[] = {
      {"O{x}", "a brace group may hold only a, n, ?, *, ..a, ..n and ..*", nullptr},
      {"O{.}", "a brace group may hold only", nullptr},
      {"O{..b}", "a brace group may hold only", nullptr},
      {"O{a", "a brace group is not closed", nullptr},
      {"O}", "\"}\" outside a brace group", nullptr},
      {"O{a{n}}", "\"{\" inside a brace group; groups do not nest", nullptr},
      {"$A.B.C.D.E", "not the shape of a file name", nullptr},
      {"{aaaa}ABCDE", "not the shape of a file name", nullptr},
      {"$DATA.USER..n.X", "not the shape of a file name", nullptr},
      {"\\FAR.$DATA.*.*", "names no file of this node \\DEMO", nullptr},
      // keymend takes no template over 50 bytes at all.
      {"$DATA.USER." + std::string(55, '?'), "too long for the search", "Invalid command syntax."},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(e.pattern);
    const CommandResult info = Nsk({"info", e.pattern}, false);
    EXPECT_EQ(info.exit_status, 1);
    EXPECT_EQ(info.out, "");
    const std::string front = "nskfile info: template \"" + e.pattern + "\": ";
    EXPECT_EQ(info.err.rfind(front, 0), 0u) << info.err;
    EXPECT_NE(info.err.find(e.nskfile_says, front.size()), std::string::npos) << info.err;
    EXPECT_EQ(info.err.find('\n'), info.err.size() - 1) << "not one line: " << info.err;
    const CommandResult run = Keymend({e.pattern + ",$DATA.MOVED,LISTONLY"});
    const std::string says =
        e.keymend_says != nullptr ? e.keymend_says : "File name template invalid: " + e.pattern;
    EXPECT_NE(run.out.find(says), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace keymend
