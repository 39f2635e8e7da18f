// No lost update: another process keeps changing the labels of a few head
// files while keymend runs over them. A label keymend writes is always built
// from the label it replaces; where the other writer came in between its
// read and its write, keymend reports the file in error (73) and leaves the
// other writer's label alone.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nsk/format/alt_key_list.h"
#include "nsk/store/catalog.h"
#include "tests/support/node_test.h"

namespace keymend {
namespace {

using ::keymend::testing::CommandResult;
using ::keymend::testing::NodeTest;

constexpr int kHeads = 4;
constexpr int kTrials = 100;

std::string HeadName(int i) { return "$DATA.SALES.H" + std::to_string(i); }

// Two alternate-key files whose file id says which version of the label
// they belong to: V<n>.
std::string ListOf(const std::string& location, int version) {
  nsk::AltKeyList list;
  list.keys.push_back({('A' << 8) | 'K', 4, 0, 0, 0, 0});
  const std::string fid = "V" + std::to_string(version);
  const std::string name = location + "." + fid;
  list.files.push_back(name);
  list.files.push_back(name);
  return nsk::EncodeAltKeyList(list);
}

// The file ids of a stored list, "" when it cannot be decoded.
std::vector<std::string> FileIds(const std::string& altlist) {
  nsk::AltKeyList list;
  if (!nsk::DecodeAltKeyList(altlist, &list).empty()) return {""};
  std::vector<std::string> ids;
  for (const std::string& f : list.files) ids.push_back(f.substr(f.rfind('.') + 1));
  return ids;
}

class LostUpdateE2eTest : public NodeTest {};

TEST_F(LostUpdateE2eTest, KeymendNeverWritesOverAChangeItDidNotRead) {
  Nsk({"init"});
  std::unique_ptr<nsk::Catalog> writer;
  ASSERT_TRUE(nsk::Catalog::Open(node_, {}, &writer).ok());
  writer->SetJournalWriter("SUPER.SUPER", "other", "");
  for (int i = 0; i < kHeads; ++i) {
    nsk::FileEntry entry;
    entry.name = HeadName(i);
    entry.altlist = ListOf("$OTHER.S", 0);
    ASSERT_TRUE(writer->CreateFile(entry).ok());
  }

  int conflicts = 0, written = 0;
  std::atomic<int> version{1};
  std::vector<std::string> repair;
  repair.emplace_back("$DATA.SALES.H*,$NEW.KEYS");
  for (int trial = 0; trial < kTrials; ++trial) {
    std::atomic<bool> stop{false};
    std::thread other([&] {
      for (int i = 0; !stop.load(); i = (i + 1) % kHeads) {
        writer->ReplaceAltList(HeadName(i), ListOf("$OTHER.S", version++), nullptr);
      }
    });
    const CommandResult run = Keymend(repair);
    stop = true;
    other.join();
    ASSERT_TRUE(run.exit_status == 0 || run.exit_status == 1) << run.out << run.err;
    for (const std::string& line : Report(run)) {
      const std::string outcome = ::keymend::testing::ReportedOutcome(line);
      if (outcome == " in error: 73") ++conflicts;
      if (outcome == "modified") ++written;
      EXPECT_TRUE(outcome == "modified" || outcome == "OK" || outcome == " in error: 73" ||
                  outcome == " in error: 40")
          << line;
    }
  }

  // The journal holds, for every label keymend wrote, the label its write
  // replaced (read in the write's own transaction): keymend keeps file ids,
  // so a write built from that label has the same ones. Any other ids mean
  // keymend built its list from a version the other writer had replaced.
  std::vector<nsk::JournalRun> runs;
  ASSERT_TRUE(writer->ListRuns(&runs).ok());
  int checked = 0, lost = 0;
  for (const nsk::JournalRun& run : runs) {
    if (run.program != "keymend") continue;
    std::vector<nsk::JournalEntry> entries;
    ASSERT_TRUE(writer->ReadRun(run.id, &entries).ok());
    for (const nsk::JournalEntry& entry : entries) {
      ++checked;
      if (FileIds(entry.after) != FileIds(entry.before)) ++lost;
    }
  }
  EXPECT_EQ(checked, written);
  EXPECT_EQ(lost, 0);
  RecordProperty("trials", kTrials);
  RecordProperty("labels_written_by_keymend", written);
  RecordProperty("conflicts_met", conflicts);
  RecordProperty("updates_lost", lost);
  std::printf("trials %d, labels written %d, conflicts met %d, updates lost %d\n", kTrials, written,
              conflicts, lost);
}

}  // namespace
}  // namespace keymend
