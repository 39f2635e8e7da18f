// The trail and the way back, through the real binaries: a restore, a
// repair, what `nskfile history` says of it, and `nskfile undo`.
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

class JournalE2eTest : public NodeTest {
 protected:
  JournalE2eTest() {
    Nsk({"init", "--node", "\\DEMO"});
    Nsk({"volume", "add", "$OLD", "$NEW"});
    // A head file with two alternate-key files, one with one, and a file
    // whose alternate-key file already sits where the repair puts it.
    Nsk({"create", "$OLD.SALES.ORDERS", "--altfile", "$OLD.SALES.ORDALT1", "--altfile",
         "$OLD.SALES.ORDALT2"});
    Nsk({"create", "$OLD.SALES.CUST", "--altfile", "$OLD.SALES.CUSTALT"});
    Nsk({"create", "$OLD.SALES.PARTS", "--altfile", "$NEW.SALES.PARTALT"});
    Nsk({"dup", "$OLD.*.*", "$NEW.*.*"});
    restored_ = Labels();
    raw_restored_ = RawLabels();
    const CommandResult repair = Keymend({"$NEW.SALES.*,$NEW.SALES"});
    EXPECT_EQ(repair.exit_status, 0) << repair.out << repair.err;
    repaired_ = Labels();
  }

  // Items 100 to 104 of every file, as stored, in hexadecimal.
  std::string RawLabels() {
    return Sql("SELECT volume, subvolume, fileid, hex(altlist) FROM files ORDER BY 1, 2, 3;");
  }

  std::vector<std::string> Out(const std::vector<std::string>& args) {
    return Lines(Nsk(args).out);
  }

  std::map<std::string, std::string> restored_, repaired_;
  std::string raw_restored_;
};

TEST_F(JournalE2eTest, HistoryListsExactlyTheChangedFilesWithOldAndNewNames) {
  EXPECT_EQ(Out({"history", "--run", "last"}),
            (std::vector<std::string>{
                "$NEW.SALES.CUST: $OLD.SALES.CUSTALT -> $NEW.SALES.CUSTALT",
                "$NEW.SALES.ORDERS: $OLD.SALES.ORDALT1, $OLD.SALES.ORDALT2 -> "
                "$NEW.SALES.ORDALT1, $NEW.SALES.ORDALT2",
            }));
  const std::vector<std::string> runs = Out({"history"});
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].rfind("run 1  ", 0), 0u) << runs[0];
  EXPECT_NE(runs[0].find("  SUPER.SUPER  keymend  2 files"), std::string::npos) << runs[0];

  const std::vector<std::string> json = Out({"history", "--run", "1", "--json", "$new.sales.c*"});
  ASSERT_EQ(json.size(), 1u);
  EXPECT_EQ(json[0].rfind("{\"run\":1,\"time\":\"20", 0), 0u) << json[0];
  EXPECT_NE(json[0].find("\",\"user\":\"SUPER.SUPER\",\"program\":\"keymend\","
                         "\"name\":\"$NEW.SALES.CUST\",\"before\":[\"$OLD.SALES.CUSTALT\"],"
                         "\"after\":[\"$NEW.SALES.CUSTALT\"]}"),
            std::string::npos)
      << json[0];
  EXPECT_EQ(Out({"history", "$NEW.SALES.PARTS"}), std::vector<std::string>{});

  const CommandResult unknown = Nsk({"history", "--run", "9"}, false);
  EXPECT_EQ(unknown.exit_status, 1);
  EXPECT_EQ(unknown.err, "nskfile history: the journal holds no run 9\n");
}

TEST_F(JournalE2eTest, UndoGivesBackTheLabelsByteForByteAndCanBeUndone) {
  const CommandResult look = Nsk({"undo", "last", "--listonly"});
  const std::vector<std::string> look_lines = Lines(look.out);
  ASSERT_FALSE(look_lines.empty()) << look.err;
  EXPECT_EQ(look_lines.back(), "run 1: 2 files to be restored");
  EXPECT_EQ(Labels(), repaired_) << "--listonly wrote";
  EXPECT_EQ(Out({"history"}).size(), 1u) << "--listonly journaled";

  const CommandResult undo = Nsk({"undo", "last"});
  EXPECT_EQ(undo.err, "");
  const std::vector<std::string> undo_lines = Lines(undo.out);
  ASSERT_FALSE(undo_lines.empty());
  EXPECT_EQ(undo_lines.back(), "run 1 undone: 2 files restored as run 2");
  EXPECT_EQ(Labels(), restored_);
  EXPECT_EQ(RawLabels(), raw_restored_);

  // The undo is a run of its own, and undoing it repairs again.
  const std::vector<std::string> runs = Out({"history"});
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NE(runs[1].find("  nskfile  2 files"), std::string::npos) << runs[1];
  Nsk({"undo", "2"});
  EXPECT_EQ(Labels(), repaired_);
}

TEST_F(JournalE2eTest, AFileChangedSinceTheRunIsLeftAlone) {
  // Someone moves CUST's name again after the repair.
  ASSERT_EQ(Keymend({"$NEW.SALES.CUST,$OTHER.PLACE"}).exit_status, 0);
  const std::map<std::string, std::string> now = Labels();

  const CommandResult undo = Nsk({"undo", "1"}, false);
  EXPECT_EQ(undo.exit_status, 1);
  EXPECT_EQ(undo.err, "nskfile undo: $NEW.SALES.CUST: changed since run 1\n");
  std::map<std::string, std::string> labels = Labels();
  EXPECT_EQ(labels["$NEW.SALES.CUST"], now.at("$NEW.SALES.CUST"));
  EXPECT_EQ(labels["$NEW.SALES.ORDERS"], restored_.at("$NEW.SALES.ORDERS"));

  // A purged file is named as well.
  Nsk({"undo", "last"});  // puts ORDERS back as the repair left it
  Nsk({"purge", "$NEW.SALES.ORDERS"});
  const CommandResult gone = Nsk({"undo", "1"}, false);
  EXPECT_EQ(gone.exit_status, 1);
  EXPECT_NE(gone.err.find("nskfile undo: $NEW.SALES.ORDERS: purged since run 1\n"),
            std::string::npos)
      << gone.err;
}

TEST_F(JournalE2eTest, UndoNeedsWriteAccess) {
  Nsk({"create", "$NEW.SALES.LOCKED", "--altfile", "$OLD.SALES.X", "--owner", "SALES.JOE",
       "--secure", "AOAA"});
  ASSERT_EQ(Keymend({"$NEW.SALES.LOCKED,$NEW.SALES"}).exit_status, 0);
  const std::map<std::string, std::string> repaired = Labels();
  env_["NSK_USER"] = "SALES.ANN";
  const CommandResult undo = Nsk({"undo", "last"}, false);
  EXPECT_EQ(undo.exit_status, 1);
  EXPECT_EQ(undo.err,
            "nskfile undo: $NEW.SALES.LOCKED: user SALES.ANN may not write it (error 48)\n");
  EXPECT_EQ(Labels(), repaired);
}

TEST_F(JournalE2eTest, ForgettingOldRuns) {
  const CommandResult bad = Nsk({"history", "--forget-before", "yesterday"}, false);
  EXPECT_EQ(bad.exit_status, 1);
  EXPECT_EQ(Out({"history", "--forget-before", "2000-01-01"}),
            std::vector<std::string>{"forgot 0 runs (0 changes) that ended before 2000-01-01"});
  EXPECT_EQ(
      Out({"history", "--forget-before", "9999-12-31T00:00:00Z"}),
      std::vector<std::string>{"forgot 1 run (2 changes) that ended before 9999-12-31T00:00:00Z"});
  EXPECT_EQ(Out({"history"}), std::vector<std::string>{});
  const CommandResult undo = Nsk({"undo", "last"}, false);
  EXPECT_EQ(undo.exit_status, 1);
  EXPECT_EQ(undo.err, "nskfile undo: the journal holds no run\n");
}

}  // namespace
}  // namespace keymend
