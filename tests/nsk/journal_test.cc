// The catalog's journal: what a label change records, what a refused or
// failed one leaves (nothing), runs, forgetting, and a catalog from before
// the journal brought forward.
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "nsk/store/catalog.h"
#include "nsk/store/fault.h"
#include "nsk/store/host_process.h"
#include "tests/support/store_test.h"

namespace nsk {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sql on the catalog of `root`, as another program would run it. Fails the
// test when it fails.
void SqlOn(const std::string& root, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((root + "/catalog.db").c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  const std::string text = message != nullptr ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << text << "\n" << sql;
}

// The id of a process that has ended and been reaped.
pid_t EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

class JournalTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    old_ = AltList(1, {"$OLD.S.A1", "$OLD.S.A2"});
    new_ = AltList(1, {"$D1.S.A1", "$D1.S.A2"});
    // Made by a process of their own, which is over: the journal starts
    // empty, and catalog_ has no run yet.
    {
      std::unique_ptr<Catalog> maker = Open();
      for (const char* name : {"$D1.S.HEAD", "$D1.S.OTHER"}) {
        FileEntry entry;
        entry.name = name;
        entry.altlist = old_;
        ASSERT_TRUE(maker->CreateFile(entry).ok());
      }
      ASSERT_TRUE(maker->EndRun(RunEnd::kFinished, 0).ok());
      Forgotten forgotten;
      ASSERT_TRUE(maker->ForgetBefore("9999-12-31", false, &forgotten).ok());
    }
  }

  std::unique_ptr<Catalog> Open() {
    std::unique_ptr<Catalog> catalog;
    Error e = Catalog::Open(root_, {}, &catalog);
    EXPECT_TRUE(e.ok()) << e.message;
    return catalog;
  }

  Error Replace(const std::string& name, const std::string& list,
                const Catalog::AlterCheck& check = nullptr) {
    return catalog_->ReplaceAltList(name, list, check);
  }

  std::vector<JournalRun> Runs() {
    std::vector<JournalRun> runs;
    Error e = catalog_->ListRuns(&runs);
    EXPECT_TRUE(e.ok()) << e.message;
    return runs;
  }

  JournalRun Run(int64_t id) {
    JournalRun run;
    Error e = catalog_->GetRun(id, &run);
    EXPECT_TRUE(e.ok()) << e.message;
    return run;
  }

  std::string old_, new_;
};

TEST_F(JournalTest, AChangeRecordsBeforeAndAfterUnderTheProcesssRun) {
  catalog_->SetJournalWriter("SALES.JOE", "keymend", "/OUT $D1.S.LOG/ $D1.S.*,$D2");
  EXPECT_EQ(catalog_->run(), 0);
  ASSERT_TRUE(Replace("$D1.S.HEAD", new_).ok());
  ASSERT_TRUE(Replace("\\TEST.$d1.s.other", new_).ok());
  const int64_t run = catalog_->run();
  ASSERT_GT(run, 0);

  const std::vector<JournalRun> runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].id, run);
  EXPECT_EQ(runs[0].user, "SALES.JOE");
  EXPECT_EQ(runs[0].program, "keymend");
  EXPECT_EQ(runs[0].command_line, "/OUT $D1.S.LOG/ $D1.S.*,$D2");
  EXPECT_EQ(runs[0].pid, getpid());
  EXPECT_EQ(runs[0].state, RunState::kRunning);
  EXPECT_EQ(runs[0].undoes, 0);
  EXPECT_EQ(runs[0].ended, "");
  EXPECT_EQ(runs[0].exit_status, -1);
  EXPECT_EQ(runs[0].files, 2);
  ASSERT_EQ(runs[0].started.size(), 20u) << runs[0].started;  // 2026-12-11T19:20:05Z
  EXPECT_EQ(runs[0].started.back(), 'Z');
  EXPECT_LE(runs[0].started, runs[0].last_change);

  std::vector<JournalEntry> entries;
  ASSERT_TRUE(catalog_->ReadRun(run, &entries).ok());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].file, "$D1.S.HEAD");
  EXPECT_EQ(entries[1].file, "$D1.S.OTHER");
  EXPECT_EQ(entries[0].kind, ChangeKind::kLabel);
  EXPECT_EQ(entries[0].before, old_);
  EXPECT_EQ(entries[0].after, new_);
  EXPECT_EQ(entries[0].seq, 1);
  EXPECT_EQ(entries[1].seq, 2);

  // Its end is recorded once: the first.
  ASSERT_TRUE(catalog_->EndRun(RunEnd::kWriteError, 1).ok());
  ASSERT_TRUE(catalog_->EndRun(RunEnd::kFinished, 0).ok());
  EXPECT_EQ(Run(run).state, RunState::kWriteError);
  EXPECT_EQ(Run(run).exit_status, 1);
  EXPECT_EQ(Run(run).ended.size(), 20u);

  // Another process (another catalog connection) is another run; one that
  // changes nothing makes none, and has none to end.
  std::unique_ptr<Catalog> idle = Open();
  EXPECT_TRUE(idle->EndRun(RunEnd::kFinished, 0).ok());
  std::unique_ptr<Catalog> other = Open();
  ASSERT_TRUE(other->ReplaceAltList("$D1.S.HEAD", old_, nullptr).ok());
  EXPECT_GT(other->run(), run);
  EXPECT_EQ(Runs().size(), 2u);
}

// A run's state is read from its end, else from its process.
TEST_F(JournalTest, EachStateOfARunAsItIsRead) {
  ASSERT_TRUE(Replace("$D1.S.HEAD", new_).ok());
  const std::string id = std::to_string(catalog_->run());
  const std::string row = "UPDATE runs SET %s WHERE id = " + id + ";";
  const struct {
    const char* what;
    std::string set;
    RunState state;
  } cases[] = {
      {"no end, its process runs", "pid = pid", RunState::kRunning},
      {"no end, its process is gone", "pid = " + std::to_string(EndedProcess()),
       RunState::kInterrupted},
      {"no end, its id taken by a later process", "pid_started = pid_started + 1",
       RunState::kInterrupted},
      {"no end, from before the host booted", "boot_id = 'another boot'", RunState::kInterrupted},
      {"no end, and no process: a run of version 2", "pid = NULL", RunState::kUnknown},
      {"finished", "outcome = 'finished', exit_status = 1", RunState::kFinished},
      {"stopped by BREAK", "outcome = 'break', exit_status = 130", RunState::kBreak},
      {"ended by ABEND", "outcome = 'abend', exit_status = 5", RunState::kAbend},
      {"a write that failed", "outcome = 'write-error', exit_status = 1", RunState::kWriteError},
  };
  const std::string reset = "pid = " + std::to_string(getpid()) +
                            ", pid_started = " + std::to_string(ThisProcess().started) +
                            ", boot_id = '" + ThisProcess().boot_id +
                            "', outcome = NULL, exit_status = NULL";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& set : {reset, c.set}) {
      std::string sql = row;
      SqlOn(root_, sql.replace(sql.find("%s"), 2, set));
    }
    EXPECT_EQ(Run(catalog_->run()).state, c.state);
    EXPECT_EQ(Runs().at(0).state, c.state);
    EXPECT_EQ(Run(catalog_->run()).over(), c.state != RunState::kRunning);
  }
}

TEST_F(JournalTest, NoChangeNoRefusalNoFailureLeavesAnEntry) {
  // The same bytes again: the label does not change.
  ASSERT_TRUE(Replace("$D1.S.HEAD", old_).ok());
  // Refused inside the transaction, and a file that is not there.
  EXPECT_EQ(Replace("$D1.S.HEAD", new_, [](const FileEntry&) -> int16_t { return 48; }).code, 48);
  EXPECT_EQ(Replace("$D1.S.NOSUCH", new_).code, 11);
  EXPECT_FALSE(catalog_->write_failed()) << "a refusal is no failure of the store";

  // Every store operation of a change, and its commit, failing in turn.
  FaultPlan plan;
  InstallFaultPlan(&plan);
  for (FaultKind kind : {FaultKind::kIoError, FaultKind::kDiskFull, FaultKind::kBusy}) {
    for (int nth = 1;; ++nth) {
      plan.Clear();
      plan.FailNth(nth, kind);
      if (Replace("$D1.S.HEAD", new_).ok()) {
        // The fault lay past the last operation: the change went through.
        plan.Clear();
        EXPECT_GT(nth, 3) << "a change takes more than three store operations";
        ASSERT_TRUE(Replace("$D1.S.HEAD", old_).ok());
        break;
      }
      EXPECT_EQ(Label("$D1.S.HEAD"), old_) << "operation " << nth;
      EXPECT_TRUE(catalog_->write_failed()) << "operation " << nth;
    }
    plan.Clear();
    plan.FailNextCommit(kind);
    EXPECT_FALSE(Replace("$D1.S.HEAD", new_).ok());
    EXPECT_EQ(Label("$D1.S.HEAD"), old_);
  }
  InstallFaultPlan(nullptr);

  // Only the successful changes of the sweep above are in the journal, each
  // a pair that went there and back.
  std::vector<JournalEntry> entries;
  const std::vector<JournalRun> runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_TRUE(catalog_->ReadRun(runs[0].id, &entries).ok());
  ASSERT_EQ(entries.size(), 6u);
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].before, i % 2 == 0 ? old_ : new_) << i;
    EXPECT_EQ(entries[i].after, i % 2 == 0 ? new_ : old_) << i;
  }
}

TEST_F(JournalTest, AFailedFirstChangeTakesNoRunId) {
  FaultPlan plan;
  InstallFaultPlan(&plan);
  plan.FailNextCommit(FaultKind::kIoError);
  EXPECT_FALSE(Replace("$D1.S.HEAD", new_).ok());
  InstallFaultPlan(nullptr);
  EXPECT_EQ(catalog_->run(), 0);
  EXPECT_TRUE(Runs().empty());
  ASSERT_TRUE(Replace("$D1.S.HEAD", new_).ok());
  EXPECT_GT(catalog_->run(), 0);
  EXPECT_EQ(Runs().size(), 1u);
}

// A label that comes with its file or goes with it is journaled in the
// write's own transaction; a file without one comes and goes without an
// entry. A purge refused inside its transaction leaves all as it was.
TEST_F(JournalTest, LabelsThatComeAndGoWithTheirFiles) {
  MakeFile("$D1.S.NEW", 3, new_);
  MakeFile("$D1.S.BARE", 3, AltList(0, {}));
  MakeFile("$D1.S.RAW", 0, "");
  ASSERT_TRUE(catalog_->CopyFile("$D1.S.NEW", "$D2.S.NEW").ok());
  ASSERT_TRUE(catalog_->CopyFile("$D1.S.BARE", "$D2.S.BARE").ok());
  EXPECT_EQ(catalog_->PurgeFile("$D1.S.NEW", [](const FileEntry&) -> int16_t { return 48; }).code,
            48);
  EXPECT_EQ(Label("$D1.S.NEW"), new_);
  ASSERT_TRUE(catalog_->PurgeFile("$D1.S.NEW").ok());
  ASSERT_TRUE(catalog_->PurgeFile("$D1.S.BARE").ok());
  EXPECT_EQ(catalog_->PurgeFile("$D1.S.NEW").code, 11);

  std::vector<JournalEntry> entries;
  ASSERT_TRUE(catalog_->ReadRun(catalog_->run(), &entries).ok());
  const struct {
    const char* file;
    ChangeKind kind;
    std::string before, after;
  } want[] = {
      {"$D1.S.NEW", ChangeKind::kCreate, "", new_},
      {"$D2.S.NEW", ChangeKind::kCreate, "", new_},
      {"$D1.S.NEW", ChangeKind::kPurge, new_, ""},
  };
  ASSERT_EQ(entries.size(), std::size(want));
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].file, want[i].file);
    EXPECT_EQ(entries[i].kind, want[i].kind);
    EXPECT_EQ(entries[i].before, want[i].before);
    EXPECT_EQ(entries[i].after, want[i].after);
  }
}

// Two undos of one run at once: the second is refused at its first change,
// under the write lock, before it writes anything; once the first has ended
// it may go on.
TEST_F(JournalTest, ASecondUndoOfARunIsRefusedWhileOneIsGoing) {
  ASSERT_TRUE(Replace("$D1.S.HEAD", new_).ok());
  ASSERT_TRUE(Replace("$D1.S.OTHER", new_).ok());
  const int64_t done = catalog_->run();
  ASSERT_TRUE(catalog_->EndRun(RunEnd::kFinished, 0).ok());

  std::unique_ptr<Catalog> first = Open(), second = Open();
  first->SetUndoing(done);
  second->SetUndoing(done);
  EXPECT_TRUE(first->CheckNoOtherUndo(done).ok());
  ASSERT_TRUE(first->ReplaceAltList("$D1.S.HEAD", old_, nullptr).ok());
  EXPECT_TRUE(first->CheckNoOtherUndo(done).ok()) << "its own undo is no other";
  const Error refused = second->ReplaceAltList("$D1.S.OTHER", old_, nullptr);
  EXPECT_EQ(refused.code, 12);
  const std::string message = "run " + std::to_string(done) + " is being undone by run " +
                              std::to_string(first->run()) + ", still going (process " +
                              std::to_string(getpid()) + ")";
  EXPECT_EQ(refused.message, message);
  EXPECT_EQ(second->CheckNoOtherUndo(done).message, message);
  EXPECT_EQ(second->run(), 0);
  EXPECT_EQ(Label("$D1.S.OTHER"), new_);
  EXPECT_EQ(Run(first->run()).undoes, done);

  ASSERT_TRUE(first->EndRun(RunEnd::kFinished, 1).ok());
  EXPECT_TRUE(second->ReplaceAltList("$D1.S.OTHER", old_, nullptr).ok());
  EXPECT_EQ(Run(second->run()).undoes, done);
}

// Forgetting goes by a run's last change, and keeps what is not over: a
// run still going, and one that an undo still going undoes.
TEST_F(JournalTest, ForgettingKeepsWhatIsNotOver) {
  JournalRun run;
  std::vector<JournalEntry> entries;
  EXPECT_EQ(catalog_->GetRun(1, &run).code, 11);
  EXPECT_EQ(catalog_->ReadRun(1, &entries).code, 11);

  ASSERT_TRUE(Replace("$D1.S.HEAD", new_).ok());  // over, undone by a run going
  const int64_t undone = catalog_->run();
  ASSERT_TRUE(catalog_->EndRun(RunEnd::kFinished, 0).ok());
  std::unique_ptr<Catalog> interrupted = Open();
  ASSERT_TRUE(interrupted->ReplaceAltList("$D1.S.OTHER", new_, nullptr).ok());
  SqlOn(root_, "UPDATE runs SET pid = " + std::to_string(EndedProcess()) +
                   " WHERE id = " + std::to_string(interrupted->run()) + ";");
  std::unique_ptr<Catalog> undo = Open();
  undo->SetUndoing(undone);
  ASSERT_TRUE(undo->ReplaceAltList("$D1.S.HEAD", old_, nullptr).ok());  // going

  Forgotten forgotten;
  ASSERT_TRUE(catalog_->ForgetBefore("2000-01-01", false, &forgotten).ok());
  EXPECT_TRUE(forgotten.runs.empty());
  EXPECT_TRUE(forgotten.going.empty()) << "not old enough to be kept";
  for (bool listonly : {true, false}) {
    SCOPED_TRACE(listonly ? "listonly" : "forgetting");
    ASSERT_TRUE(catalog_->ForgetBefore("9999-12-31", listonly, &forgotten).ok());
    EXPECT_EQ(forgotten.runs, std::vector<int64_t>{interrupted->run()});
    EXPECT_EQ(forgotten.entries, 1);
    EXPECT_EQ(forgotten.going, std::vector<int64_t>{undo->run()});
    EXPECT_EQ(forgotten.being_undone, std::vector<int64_t>{undone});
    EXPECT_EQ(Runs().size(), listonly ? 3u : 2u);
  }
  EXPECT_EQ(catalog_->GetRun(interrupted->run(), &run).code, 11);

  // Once the undo is over, both go; ids are never used again.
  ASSERT_TRUE(undo->EndRun(RunEnd::kFinished, 0).ok());
  ASSERT_TRUE(catalog_->ForgetBefore("9999-12-31", false, &forgotten).ok());
  EXPECT_EQ(forgotten.runs, (std::vector<int64_t>{undone, undo->run()}));
  EXPECT_TRUE(Runs().empty());
  std::unique_ptr<Catalog> later = Open();
  ASSERT_TRUE(later->ReplaceAltList("$D1.S.HEAD", new_, nullptr).ok());
  EXPECT_GT(later->run(), undo->run());
}

// A catalog as an earlier version made it, built here from that version's
// own schema: version 1, before the journal, with a head file and others
// whose labels name files in each way a label can; version 2, with the
// journal but without a run's life, with those files and one run that
// changed the head's label; version 3, with a run's life but without the
// index of who names a file.
class OldCatalogTest : public ::testing::Test {
 protected:
  // A new node directory below the test's own, with the old catalog in it.
  std::string MakeOldNode(const std::string& name, int version) {
    const std::string root = dir_.path() + "/" + name;
    EXPECT_EQ(mkdir(root.c_str(), 0700), 0);
    Sql(root, R"sql(
PRAGMA journal_mode = WAL;
CREATE TABLE node (
  id                INTEGER PRIMARY KEY CHECK (id = 1),
  name              TEXT NOT NULL,
  os_version        INTEGER NOT NULL,
  os_update         INTEGER NOT NULL,
  default_volume    TEXT NOT NULL,
  default_subvolume TEXT NOT NULL
);
CREATE TABLE volumes (
  name TEXT PRIMARY KEY
) WITHOUT ROWID;
CREATE TABLE files (
  id        INTEGER PRIMARY KEY,
  volume    TEXT NOT NULL REFERENCES volumes (name),
  subvolume TEXT NOT NULL,
  fileid    TEXT NOT NULL,
  file_type INTEGER NOT NULL CHECK (file_type BETWEEN 0 AND 3),
  file_code INTEGER NOT NULL,
  owner     TEXT NOT NULL,
  security  TEXT NOT NULL,
  altlist   BLOB NOT NULL,
  UNIQUE (volume, subvolume, fileid)
);
CREATE TABLE records (
  file INTEGER NOT NULL REFERENCES files (id) ON DELETE CASCADE,
  seq  INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY (file, seq)
) WITHOUT ROWID;
PRAGMA user_version = 1;
INSERT INTO node VALUES (1, '\OLD', 20998, 29, '$DATA', 'USER');
INSERT INTO volumes VALUES ('$SYSTEM'), ('$DATA');
INSERT INTO files (volume, subvolume, fileid, file_type, file_code, owner, security, altlist)
  VALUES ('$DATA', 'SALES', 'HEAD', 3, 0, 'SALES.JOE', 'AGOA', X')sql" +
                  Hex(Label()) + R"sql('),
         ('$DATA', 'SALES', 'TWICE', 3, 0, 'SALES.JOE', 'AGOA', X')sql" +
                  Hex(AltList(2, {"$data.s.a", "\\OLD.$DATA.S.A"})) + R"sql('),
         ('$DATA', 'SALES', 'FAR', 3, 0, 'SALES.JOE', 'AGOA', X')sql" +
                  Hex(AltList(1, {"\\FAR.$DATA.S.A"})) + R"sql('),
         ('$DATA', 'SALES', 'BAD', 3, 0, 'SALES.JOE', 'AGOA', X'FFFF'),
         ('$DATA', 'S', 'A', 3, 0, 'SALES.JOE', 'AGOA', X'');
)sql");
    if (version == 1) return root;
    Sql(root, R"sql(
CREATE TABLE runs (
  id      INTEGER PRIMARY KEY AUTOINCREMENT,
  started TEXT NOT NULL,
  user    TEXT NOT NULL,
  program TEXT NOT NULL
);
CREATE TABLE journal (
  run    INTEGER NOT NULL REFERENCES runs (id),
  seq    INTEGER NOT NULL,
  time   TEXT NOT NULL,
  file   TEXT NOT NULL,
  before BLOB NOT NULL,
  after  BLOB NOT NULL,
  PRIMARY KEY (run, seq)
) WITHOUT ROWID;
PRAGMA user_version = 2;
INSERT INTO runs (started, user, program) VALUES ('2026-01-02T03:04:05Z', 'SALES.JOE', 'keymend');
INSERT INTO journal VALUES (1, 1, '2026-01-02T03:04:05Z', '$DATA.SALES.HEAD', X')sql" +
                  Hex(LabelBefore()) + "', X'" + Hex(Label()) + R"sql(');
)sql");
    if (version == 2) return root;
    Sql(root, R"sql(
ALTER TABLE runs ADD COLUMN command_line TEXT;
ALTER TABLE runs ADD COLUMN pid INTEGER;
ALTER TABLE runs ADD COLUMN pid_started INTEGER;
ALTER TABLE runs ADD COLUMN boot_id TEXT;
ALTER TABLE runs ADD COLUMN ended TEXT;
ALTER TABLE runs ADD COLUMN outcome TEXT
  CHECK (outcome IN ('finished', 'break', 'abend', 'write-error'));
ALTER TABLE runs ADD COLUMN exit_status INTEGER;
ALTER TABLE runs ADD COLUMN undoes INTEGER;
ALTER TABLE journal ADD COLUMN kind TEXT NOT NULL DEFAULT 'label'
  CHECK (kind IN ('label', 'create', 'purge'));
PRAGMA user_version = 3;
UPDATE runs SET command_line = '$DATA.SALES.*,$DATA.S', pid = 1, pid_started = 1,
  boot_id = 'gone', ended = '2026-01-02T03:04:06Z', outcome = 'finished', exit_status = 0;
)sql");
    return root;
  }

  // The rows of the index of who names a file, "NAME HEAD", in order.
  static std::vector<std::string> IndexRows(const std::string& root) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(PathIn(root).c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT a.fileid || ' ' || f.fileid FROM altrefs AS a JOIN files "
                                 "AS f ON f.id = a.head ORDER BY 1",
                                 -1, &s, nullptr),
              SQLITE_OK);
    std::vector<std::string> rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
      rows.push_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
  }

  static std::string Label() { return AltList(1, {"$DATA.S.A"}); }
  static std::string LabelBefore() { return AltList(1, {"$OLD.S.A"}); }

  static std::string Hex(const std::string& bytes) {
    std::string hex;
    for (unsigned char c : bytes) {
      static const char kDigits[] = "0123456789ABCDEF";
      hex += kDigits[c >> 4];
      hex += kDigits[c & 15];
    }
    return hex;
  }

  static std::string PathIn(const std::string& root) { return root + "/catalog.db"; }

  static void Sql(const std::string& root, const std::string& sql) { SqlOn(root, sql); }

  static int Version(const std::string& root) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(PathIn(root).c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
    sqlite3_step(s);
    const int version = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return version;
  }

  keymend::testing::ScopedTempDir dir_;
};

TEST_F(OldCatalogTest, IsBroughtForwardOnceAndKeepsEveryFileAndRun) {
  for (int version : {1, 2, 3}) {
    SCOPED_TRACE("version " + std::to_string(version));
    const std::string root = MakeOldNode("v" + std::to_string(version), version);
    FileEntry before;
    {
      std::unique_ptr<Catalog> catalog;
      Error e = Catalog::Open(root, {}, &catalog);
      ASSERT_TRUE(e.ok()) << e.message;
      EXPECT_EQ(catalog->settings().node_name, "\\OLD");
      ASSERT_TRUE(catalog->GetFile("$DATA.SALES.HEAD", &before).ok());
      EXPECT_EQ(before.altlist, Label());
      EXPECT_EQ(before.security, "AGOA");
      std::vector<JournalRun> runs;
      EXPECT_TRUE(catalog->ListRuns(&runs).ok());
      if (version == 1) {
        EXPECT_TRUE(runs.empty());
      } else if (version == 3) {
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].state, RunState::kFinished);
        EXPECT_EQ(runs[0].command_line, "$DATA.SALES.*,$DATA.S");
      } else {
        // The run of version 2 kept no life: it is over, how is unknown.
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].started, "2026-01-02T03:04:05Z");
        EXPECT_EQ(runs[0].user, "SALES.JOE");
        EXPECT_EQ(runs[0].state, RunState::kUnknown);
        EXPECT_TRUE(runs[0].over());
        EXPECT_EQ(runs[0].pid, 0);
        EXPECT_EQ(runs[0].command_line, "");
        EXPECT_EQ(runs[0].undoes, 0);
        std::vector<JournalEntry> entries;
        ASSERT_TRUE(catalog->ReadRun(1, &entries).ok());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].kind, ChangeKind::kLabel);
        EXPECT_EQ(entries[0].before, LabelBefore());
        EXPECT_EQ(entries[0].after, Label());
      }
      // Who names a file, from the labels that were there: a name twice
      // and the local node's part once, another node apart, a damaged
      // label nowhere.
      std::vector<std::string> heads;
      ASSERT_TRUE(catalog->Referrers("$DATA.S.A", &heads).ok());
      EXPECT_EQ(heads, (std::vector<std::string>{"$DATA.SALES.HEAD", "$DATA.SALES.TWICE"}));
    }
    EXPECT_EQ(Version(root), 4);
    // A row per file id and head: the index narrows, the labels decide.
    EXPECT_EQ(IndexRows(root), (std::vector<std::string>{"A FAR", "A HEAD", "A TWICE"}));

    std::unique_ptr<Catalog> catalog;
    ASSERT_TRUE(Catalog::Open(root, {}, &catalog).ok());
    EXPECT_EQ(Version(root), 4);
    FileEntry again;
    ASSERT_TRUE(catalog->GetFile("$DATA.SALES.HEAD", &again).ok());
    EXPECT_EQ(again.altlist, before.altlist);
    EXPECT_EQ(again.owner, before.owner);
    catalog->SetJournalWriter("SALES.JOE", "nskfile", "alter HEAD --altfile 0:$NEW.S.A");
    ASSERT_TRUE(
        catalog->ReplaceAltList("$DATA.SALES.HEAD", AltList(1, {"$NEW.S.A"}), nullptr).ok());
    EXPECT_EQ(catalog->run(), version == 1 ? 1 : 2);
    // The name moved with its file id kept: the rows stay, the answers move.
    EXPECT_EQ(IndexRows(root), (std::vector<std::string>{"A FAR", "A HEAD", "A TWICE"}));
    std::vector<std::string> heads;
    ASSERT_TRUE(catalog->Referrers("$DATA.S.A", &heads).ok());
    EXPECT_EQ(heads, (std::vector<std::string>{"$DATA.SALES.TWICE"}));
    ASSERT_TRUE(catalog->Referrers("$NEW.S.A", &heads).ok());
    EXPECT_EQ(heads, (std::vector<std::string>{"$DATA.SALES.HEAD"}));
    std::vector<JournalEntry> entries;
    ASSERT_TRUE(catalog->ReadRun(catalog->run(), &entries).ok());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].before, before.altlist);
    ASSERT_TRUE(catalog->EndRun(RunEnd::kFinished, 0).ok());
    JournalRun run;
    ASSERT_TRUE(catalog->GetRun(catalog->run(), &run).ok());
    EXPECT_EQ(run.state, RunState::kFinished);
    EXPECT_EQ(run.command_line, "alter HEAD --altfile 0:$NEW.S.A");
  }
}

TEST_F(OldCatalogTest, DamagedIsRefusedAndNotWritten) {
  const struct {
    int version;
    const char* what;
    const char* sql;
  } damages[] = {
      {1, "files table missing", "DROP TABLE files;"},
      {1, "node settings missing", "DELETE FROM node;"},
      {1, "the journal's tables there already", "CREATE TABLE runs (x); CREATE TABLE journal (y);"},
      {2, "files table missing", "DROP TABLE files;"},
      {2, "journal table missing", "DROP TABLE journal;"},
      {2, "a run's life there already", "ALTER TABLE runs ADD COLUMN pid INTEGER;"},
      {2, "the kind of a change there already", "ALTER TABLE journal ADD COLUMN kind TEXT;"},
      {3, "files table missing", "DROP TABLE files;"},
      // The step to version 4 does not touch the journal: the catalog is
      // refused all the same, before anything is written.
      {3, "journal table missing", "DROP TABLE journal;"},
      {3, "runs without their life", "ALTER TABLE runs DROP COLUMN pid;"},
      {3, "the index of who names a file there already", "CREATE TABLE altrefs (x);"},
  };
  int n = 0;
  for (const auto& d : damages) {
    SCOPED_TRACE(std::to_string(d.version) + ": " + d.what);
    const std::string root = MakeOldNode("damaged" + std::to_string(++n), d.version);
    Sql(root, d.sql);
    const std::string bytes = ReadAll(PathIn(root));
    std::unique_ptr<Catalog> catalog;
    EXPECT_EQ(Catalog::Open(root, {}, &catalog).code, 59);
    EXPECT_EQ(ReadAll(PathIn(root)), bytes);
    EXPECT_EQ(Version(root), d.version);
  }
}

}  // namespace
}  // namespace nsk
