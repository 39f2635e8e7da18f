// Store faults in a real run (NSK_FAULT): the file at hand is reported with
// the mapped error and keeps its label, the run goes on with the next file,
// and the completion code says that something failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "nsk/process/exit_status.h"
#include "tests/support/node_test.h"
#include "tests/support/running_keymend.h"

namespace keymend {
namespace {

using ::keymend::testing::CommandResult;
using ::keymend::testing::Lines;
using ::keymend::testing::NodeTest;
using ::keymend::testing::ReportedName;
using ::keymend::testing::ReportedOutcome;
using ::keymend::testing::ReportLine;
using ::keymend::testing::RunLine;
using ::keymend::testing::RunningKeymend;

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

// The file of a label write whose COMMIT failed but for a lock, named on
// standard error (UnknownOutcomeLine); "" when there is none.
std::string UnknownFile(const std::string& err) {
  const std::string prefix = "keymend: $";
  if (err.rfind(prefix, 0) != 0) return "";
  return err.substr(9, err.find(':', 9) - 9);
}

TEST_F(FaultE2eTest, EachKindFailsTheFileAtHand) {
  // Each label write is BEGIN, the UPDATE, the run's row and the journal
  // entry (four writes: names moved with their file ids kept change no row
  // of who names a file) and COMMIT; the second file's come second. A
  // COMMIT that fails but for a lock may have written the change: its
  // outcome is unknown, and the run writes no more labels.
  const char* where[] = {"on=commit,op=2", "on=write,op=5", "on=write,op=6", "on=write,op=7",
                         "on=write,op=8"};
  for (const Kind& kind : kKinds) {
    for (const char* at : where) {
      const std::string fault = std::string("kind=") + kind.name + "," + at;
      SCOPED_TRACE(fault);
      const bool unknown = std::string(at).find("commit") != std::string::npos && kind.error != 40;
      const std::string error = " in error: " + std::to_string(kind.error);
      const CommandResult r = RunWithFault(fault);
      EXPECT_EQ(r.exit_status, 1) << r.err;
      EXPECT_EQ(r.err, unknown ? testing::UnknownOutcomeLine(kHeads[1], kind.error) +
                                     RunLine(NewestRun(), 1, false, true)
                               : RunLine(NewestRun(), 2));
      EXPECT_EQ(Report(r), (std::vector<std::string>{
                               ReportLine(kHeads[0], "modified"),
                               ReportLine(kHeads[1], error),
                               ReportLine(kHeads[2], unknown ? error : "modified"),
                           }));
      std::map<std::string, std::string> labels = Labels();
      EXPECT_EQ(labels[kHeads[0]], adjusted_[kHeads[0]]);
      EXPECT_EQ(labels[kHeads[1]], before_[kHeads[1]]);
      EXPECT_EQ(labels[kHeads[2]], unknown ? before_[kHeads[2]] : adjusted_[kHeads[2]]);
      // The journal has the changes and nothing of the failed one.
      std::vector<std::string> changed;
      for (const std::string& line : Lines(Nsk({"history", "--run", "last"}).out)) {
        changed.push_back(line.substr(0, line.find(':')));
      }
      const std::vector<std::string> journaled =
          unknown ? std::vector<std::string>{kHeads[0]}
                  : std::vector<std::string>{kHeads[0], kHeads[2]};
      EXPECT_EQ(changed, journaled);
    }
  }
}

// A sweep fails each operation of one layer of a run in turn, until the run
// has no operation left to fail. Whatever the operation, the outcome is one
// of three: a file reported in error that keeps its label while the others
// are adjusted (completion code 1); a label COMMIT that failed, its outcome
// said to be unknown, after which every file is in error and keeps its
// label (code 1); or a search that fails and ends the run after the files
// already reported (code 2).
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
    const std::string unknown = UnknownFile(r.err);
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
    if (!unknown.empty()) {
      // The file of the failed commit and every one after it.
      EXPECT_EQ(r.exit_status, 1);
      std::set<std::string> from_there;
      for (const std::string& head : kHeads) {
        if (head >= unknown) from_there.insert(head);
      }
      EXPECT_EQ(in_error, from_there);
      EXPECT_FALSE(search_failed);
    } else if (r.exit_status == 1) {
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
    const std::string journal = Nsk({"history", "--run", "last"}, false).out;
    for (const std::string& head : kHeads) {
      if (head == unknown) {
        // Either, as long as the journal agrees.
        const bool changed = labels[head] == adjusted_[head];
        EXPECT_TRUE(changed || labels[head] == before_[head]) << head;
        EXPECT_EQ(journal.find(head + ":") != std::string::npos, changed) << journal;
      } else {
        EXPECT_EQ(labels[head], modified.count(head) ? adjusted_[head] : before_[head]) << head;
      }
    }
    if (unknown.empty()) {
      EXPECT_EQ(r.err, modified.empty() ? "" : RunLine(NewestRun(), int(modified.size())));
    } else {
      EXPECT_EQ(
          r.err,
          testing::UnknownOutcomeLine(unknown, kind.error) +
              (modified.empty() ? "" : RunLine(NewestRun(), int(modified.size()), false, true)));
    }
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
      // A label commit on the full disk has its outcome unknown, and ends
      // the label writes; the records go on.
      const std::string unknown = UnknownFile(r.err);
      const bool abend = r.exit_status == nsk::kAbendExitStatus;
      EXPECT_EQ(r.err,
                (unknown.empty() ? "" : testing::UnknownOutcomeLine(unknown, kind.error)) +
                    (abend ? "KEYMEND: process abended\n"
                             "keymend: abended on error 43 writing to $DATA.LOGS.OUT\n"
                           : "") +
                    (adjusted > 0 ? RunLine(NewestRun(), adjusted, abend, !unknown.empty()) : ""));
      if (abend) {
        // The line that could not be written is lost, not its label.
        EXPECT_EQ(kind.error, 43);
        EXPECT_GE(adjusted, modified);
        EXPECT_LE(adjusted, modified + 1);
        ++abended;
      } else {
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

// The sync of a commit fails (fdatasync: EIO) after the change is in the
// write-ahead log, and the process dies before it closes the node: the
// next open recovers the log, and the change with it. The program reports
// the file in error as it reports any failed write; the platform must not
// let that pass for "unchanged", nor write on as if the store were sound.
class FailedSyncE2eTest : public NodeTest {
 protected:
  static constexpr int kFiles = 200;  // enough lines after the fault to fill a small pipe

  FailedSyncE2eTest() {
    Nsk({"init"});
    Nsk({"create", "$DATA.SALES.H000", "--altfile", "$OLD.SALES.ALT"});
    CloneFile("$DATA.SALES.H000", "$DATA.SALES.H%03d", 1, kFiles - 1);
    before_ = Labels();
    SaveCatalog("before.db");
  }
  static std::string Head(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "$DATA.SALES.H%03d", i);
    return name;
  }
  bool Adjusted(const std::string& label) {
    return label.find("$NEW.SALES.ALT") != std::string::npos;
  }

  std::map<std::string, std::string> before_;
};

TEST_F(FailedSyncE2eTest, AFailedSyncIsNeverToldAsUnchanged) {
  // The first sync is the log's header, the next ones each commit's: the
  // third is the commit of the second label.
  const std::map<std::string, std::string> fault = {{"NSK_FAULT", "kind=io,on=sync,op=3"}};
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "killed before it closed the node" : "ended by itself");
    RestoreCatalog("before.db");
    std::string out, err;
    if (killed) {
      // The report of the files after the fault fills the pipe; the run
      // blocks there with the node open, and dies.
      RunningKeymend run(node_, "$DATA.SALES.*,$NEW.SALES", 0, fault);
      ASSERT_TRUE(run.WaitForQueued(3500)) << "the run did not block";
      run.Kill();
      run.Finish(&out, &err);
      EXPECT_EQ(err, testing::UnknownOutcomeLine(Head(1), 190));
    } else {
      const CommandResult r = Keymend({"$DATA.SALES.*,$NEW.SALES"}, fault);
      EXPECT_EQ(r.exit_status, 1);
      out = r.out;
      err = r.err;
      // Run 1 is the create of the first head file.
      EXPECT_EQ(err, testing::UnknownOutcomeLine(Head(1), 190) + RunLine(2, 1, false, true));
    }

    // The program's report is the program's: the file in error, and every
    // later one refused with the same error, written or not.
    const std::vector<std::string> report = Report(CommandResult{0, out, ""});
    ASSERT_GE(report.size(), 3u);
    EXPECT_EQ(report[0], ReportLine(Head(0), "modified"));
    for (size_t i = 1; i < report.size(); ++i) {
      EXPECT_EQ(report[i], ReportLine(Head(int(i)), " in error: 190"));
    }
    // Opened again: the first label changed, the third and later were never
    // written, and the second is whatever the log held, with the journal in
    // agreement.
    std::map<std::string, std::string> labels = Labels();
    EXPECT_TRUE(Adjusted(labels[Head(0)]));
    for (int i = 2; i < kFiles; ++i) EXPECT_EQ(labels[Head(i)], before_[Head(i)]) << Head(i);
    const bool second_changed = Adjusted(labels[Head(1)]);
    EXPECT_TRUE(second_changed || labels[Head(1)] == before_[Head(1)]);
    const std::string journal = Nsk({"history", "--run", "last"}).out;
    EXPECT_EQ(journal.find(Head(1)) != std::string::npos, second_changed) << journal;
    // Killed, the log is recovered with the change in it: the very case an
    // "in error" alone would have told as a label left as it was.
    if (killed) {
      EXPECT_TRUE(second_changed);
    }
  }
}

TEST_F(FaultE2eTest, MalformedFaultTextNeverStarts) {
  for (const char* text : {"kind=io", "op=3", "kind=disk,op=1", "kind=io,op=0", "kind=io,op=x",
                           "kind=io,op=1,on=flush", "kind=io;op=1", "kind=busy,op=1,on=disk",
                           "kind=busy,op=2,on=sync"}) {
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
