// Store faults in a real run (NSK_FAULT): the file at hand is reported with
// the mapped error and keeps its label, the run goes on with the next file,
// and the completion code says that something failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "nsk/process/exit_status.h"
#include "tests/support/node_test.h"

namespace keymend {
namespace {

using ::keymend::testing::CommandResult;
using ::keymend::testing::Lines;
using ::keymend::testing::NodeTest;
using ::keymend::testing::ReportedName;
using ::keymend::testing::ReportedOutcome;
using ::keymend::testing::ReportLine;
using ::keymend::testing::RunLine;

const struct Kind {
  const char* name;
  int error;
} kKinds[] = {{"io", 190}, {"full", 43}, {"busy", 40}};

const std::vector<std::string> kHeads = {"$DATA.SALES.A", "$DATA.SALES.B", "$DATA.SALES.C"};
const char kRun[] = "$DATA.SALES.*,$NEW.SALES";

class FaultE2eTest : public NodeTest {
 protected:
  FaultE2eTest() {
    Nsk({"init"});
    // One, two and three alternate-key files, so that a label cut short
    // or taken from another file would show.
    for (size_t i = 0; i < kHeads.size(); ++i) {
      std::vector<std::string> args = {"create", kHeads[i]};
      for (size_t k = 0; k <= i; ++k) {
        args.push_back("--altfile");
        args.push_back("$OLD.SALES.ALT" + std::to_string(i) + std::to_string(k));
      }
      Nsk(args);
    }
    before_ = Labels();
    SaveCatalog("before.db");
    EXPECT_EQ(Keymend({kRun}).exit_status, 0);
    adjusted_ = Labels();
    for (const std::string& head : kHeads) {
      EXPECT_NE(before_[head], adjusted_[head]);
      EXPECT_EQ(adjusted_[head].find("$OLD"), std::string::npos) << adjusted_[head];
    }
    RestoreCatalog("before.db");
  }

  CommandResult RunWithFault(const std::string& fault) {
    RestoreCatalog("before.db");
    return Keymend({kRun}, {{"NSK_FAULT", fault}});
  }

  std::map<std::string, std::string> before_, adjusted_;
};

TEST_F(FaultE2eTest, EachKindFailsOnlyTheFileAtHand) {
  // Each label write is BEGIN, the UPDATE, the run's row and the journal
  // entry (four writes) and COMMIT; the second file's come second.
  const char* where[] = {"on=commit,op=2", "on=write,op=5", "on=write,op=6", "on=write,op=7",
                         "on=write,op=8"};
  for (const Kind& kind : kKinds) {
    for (const char* at : where) {
      const std::string fault = std::string("kind=") + kind.name + "," + at;
      SCOPED_TRACE(fault);
      const CommandResult r = RunWithFault(fault);
      EXPECT_EQ(r.exit_status, 1) << r.err;
      EXPECT_EQ(r.err, RunLine(NewestRun(), 2));
      EXPECT_EQ(Report(r), (std::vector<std::string>{
                               ReportLine(kHeads[0], "modified"),
                               ReportLine(kHeads[1], " in error: " + std::to_string(kind.error)),
                               ReportLine(kHeads[2], "modified"),
                           }));
      std::map<std::string, std::string> labels = Labels();
      EXPECT_EQ(labels[kHeads[0]], adjusted_[kHeads[0]]);
      EXPECT_EQ(labels[kHeads[1]], before_[kHeads[1]]);
      EXPECT_EQ(labels[kHeads[2]], adjusted_[kHeads[2]]);
      // The journal has the two changes and nothing of the failed one.
      std::vector<std::string> changed;
      for (const std::string& line : Lines(Nsk({"history", "--run", "last"}).out)) {
        changed.push_back(line.substr(0, line.find(':')));
      }
      EXPECT_EQ(changed, (std::vector<std::string>{kHeads[0], kHeads[2]}));
    }
  }
}

// A sweep fails each operation of one layer of a run in turn, until the run
// has no operation left to fail. Whatever the operation, the outcome is one
// of two: a file reported in error that keeps its label while the others
// are adjusted (completion code 1), or a search that fails and ends the run
// after the files already reported (code 2).
struct Sweep {
  const char* name;
  const char* on;          // appended to the NSK_FAULT text; "" for any store operation
  int kinds;               // the first `kinds` of kKinds take turns
  int fewest;              // the run has more operations than this
  const char* operations;  // what the layer's operations are, for messages
  const char* tally;       // printed, and recorded with '_' for ' '
  bool integrity_check;    // the catalog must pass PRAGMA integrity_check after every run
  // The report read line by line: a failed search is reported once, with
  // the kind's error, and leaves no file in error; code 1 reports every file.
  bool whole_report;
};

const Sweep kSweeps[] = {
    {.name = "EveryStoreOperationOfARunCanFail",
     .on = "",
     .kinds = 3,
     .fewest = 10,
     .operations = "store operations",
     .tally = "faults injected",
     .integrity_check = false,
     .whole_report = true},
    // The same at the level of the disk: each write and sync of the database
    // and its WAL fails in turn, inside SQLite, where a commit may fail after
    // some of its pages are written. The catalog stays whole.
    {.name = "EveryDiskWriteOfARunCanFail",
     .on = ",on=disk",
     .kinds = 2,
     .fewest = 3,
     .operations = "disk writes",
     .tally = "disk faults injected",
     .integrity_check = true,
     .whole_report = false},
};

// Names the sweep where gtest shows the parameter.
void PrintTo(const Sweep& sweep, std::ostream* os) { *os << sweep.name; }

class FaultSweepTest : public FaultE2eTest, public ::testing::WithParamInterface<Sweep> {};

TEST_P(FaultSweepTest, OutcomeIsOneOfTwo) {
  const Sweep& sweep = GetParam();
  int injected = 0;
  for (int n = 1; n <= 500; ++n) {
    const Kind& kind = kKinds[n % sweep.kinds];
    const std::string fault =
        "kind=" + std::string(kind.name) + sweep.on + ",op=" + std::to_string(n);
    SCOPED_TRACE(fault);
    const CommandResult r = RunWithFault(fault);
    if (sweep.integrity_check) {
      EXPECT_EQ(Sql("PRAGMA integrity_check;"), "ok\n");
    }
    const std::vector<std::string> report = Report(r);
    std::map<std::string, std::string> labels = Labels();
    if (r.exit_status == 0) {
      // Past the last operation: the fault never fired.
      EXPECT_GT(n, sweep.fewest) << "too few " << sweep.operations << " seen";
      EXPECT_EQ(labels, adjusted_);
      break;
    }
    ++injected;
    const std::string error = std::to_string(kind.error);
    const std::string search_failure = "File name search failed with error ";
    std::set<std::string> in_error, modified;
    bool search_failed = false;
    for (const std::string& line : report) {
      if (sweep.whole_report ? line == search_failure + error + ": $DATA.SALES.*"
                             : line.rfind(search_failure, 0) == 0) {
        if (sweep.whole_report) {
          EXPECT_FALSE(search_failed);
        }
        search_failed = true;
      } else if (ReportedOutcome(line) == "modified") {
        modified.insert(ReportedName(line));
      } else if (ReportedOutcome(line) == " in error: " + error) {
        in_error.insert(ReportedName(line));
      } else {
        ADD_FAILURE() << "unexpected line: " << line;
      }
    }
    if (r.exit_status == 1) {
      EXPECT_EQ(in_error.size(), 1u);
      if (sweep.whole_report) {
        EXPECT_FALSE(search_failed);
        EXPECT_EQ(modified.size() + in_error.size(), kHeads.size());
      }
    } else {
      EXPECT_EQ(r.exit_status, 2);
      if (sweep.whole_report) {
        EXPECT_TRUE(search_failed);
        EXPECT_TRUE(in_error.empty());
      }
    }
    for (const std::string& head : kHeads) {
      EXPECT_EQ(labels[head], modified.count(head) ? adjusted_[head] : before_[head]) << head;
    }
    EXPECT_EQ(r.err, modified.empty() ? "" : RunLine(NewestRun(), int(modified.size())));
    ASSERT_FALSE(HasFailure());
  }
  EXPECT_GT(injected, sweep.fewest);
  std::string property = sweep.tally;
  std::replace(property.begin(), property.end(), ' ', '_');
  RecordProperty(property, injected);
  std::cout << sweep.tally << ": " << injected << "\n";
}

INSTANTIATE_TEST_SUITE_P(Fault, FaultSweepTest, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<Sweep>& info) {
                           return std::string(info.param.name);
                         });

// With an OUT file of the node, every line is a store write too. A lock
// that holds one up is waited out (FILEERROR says retry), and the line is
// written once; a full disk ends the run with ABEND. Labels written before
// stay written either way.
TEST_F(FaultE2eTest, OutFileWritesRetryALockAndAbendOnAFullDisk) {
  Nsk({"create", "$DATA.LOGS.OUT", "--type", "2"});
  SaveCatalog("before.db");
  int retried = 0, abended = 0;
  for (int n = 1; n <= 12; ++n) {
    for (const Kind& kind : {kKinds[2], kKinds[1]}) {
      const std::string fault =
          "kind=" + std::string(kind.name) + ",on=commit,op=" + std::to_string(n);
      SCOPED_TRACE(fault);
      RestoreCatalog("before.db");
      const CommandResult r = Keymend({"/OUT $DATA.LOGS.OUT/", kRun}, {{"NSK_FAULT", fault}});
      const std::vector<std::string> records = testing::Lines(Nsk({"print", "$DATA.LOGS.OUT"}).out);
      std::set<std::string> unique(records.begin(), records.end());
      EXPECT_EQ(unique.size(), records.size()) << "a line written twice";
      int modified = 0, in_error = 0;
      for (const std::string& line : records) {
        modified += ReportedOutcome(line) == "modified";
        in_error += ReportedOutcome(line) == " in error: " + std::to_string(kind.error);
      }
      std::map<std::string, std::string> labels = Labels();
      int adjusted = 0;
      for (const std::string& head : kHeads) {
        EXPECT_TRUE(labels[head] == before_[head] || labels[head] == adjusted_[head]) << head;
        adjusted += labels[head] == adjusted_[head];
      }
      if (r.exit_status == nsk::kAbendExitStatus) {
        // The line that could not be written is lost, not its label.
        EXPECT_EQ(kind.error, 43);
        EXPECT_EQ(r.err, "KEYMEND: process abended\n"
                         "keymend: abended on error 43 writing to $DATA.LOGS.OUT\n" +
                             (adjusted > 0 ? RunLine(NewestRun(), adjusted, true) : ""));
        EXPECT_GE(adjusted, modified);
        EXPECT_LE(adjusted, modified + 1);
        ++abended;
      } else {
        EXPECT_EQ(r.err, adjusted > 0 ? RunLine(NewestRun(), adjusted) : "");
        EXPECT_EQ(records.size(), 2 + kHeads.size());
        EXPECT_EQ(adjusted, modified);
        EXPECT_EQ(r.exit_status, in_error == 0 ? 0 : 1);
        if (in_error == 0 && r.exit_status == 0 && kind.error == 40) ++retried;
      }
    }
  }
  EXPECT_GT(retried, 0) << "no record write was retried";
  EXPECT_GT(abended, 0) << "no record write met the full disk";
}

TEST_F(FaultE2eTest, MalformedFaultTextNeverStarts) {
  for (const char* text : {"kind=io", "op=3", "kind=disk,op=1", "kind=io,op=0", "kind=io,op=x",
                           "kind=io,op=1,on=sync", "kind=io;op=1", "kind=busy,op=1,on=disk"}) {
    SCOPED_TRACE(text);
    const CommandResult r = Keymend({kRun}, {{"NSK_FAULT", text}});
    EXPECT_EQ(r.exit_status, nsk::kNeverStartedExitStatus);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("keymend: NSK_FAULT must be", 0), 0u) << r.err;
  }
  EXPECT_EQ(Labels(), before_);
}

}  // namespace
}  // namespace keymend
