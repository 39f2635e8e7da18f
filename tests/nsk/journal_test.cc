// The catalog's journal: what a label change records, what a refused or
// failed one leaves (nothing), runs, forgetting, and a catalog from before
// the journal brought forward.
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>

#include "nsk/store/catalog.h"
#include "nsk/store/fault.h"
#include "tests/support/store_test.h"

namespace nsk {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class JournalTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    old_ = AltList(1, {"$OLD.S.A1", "$OLD.S.A2"});
    new_ = AltList(1, {"$D1.S.A1", "$D1.S.A2"});
    MakeFile("$D1.S.HEAD", 3, old_);
    MakeFile("$D1.S.OTHER", 3, old_);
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

  std::string old_, new_;
};

TEST_F(JournalTest, AChangeRecordsBeforeAndAfterUnderTheProcesssRun) {
  catalog_->SetJournalWriter("SALES.JOE", "keymend");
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
  EXPECT_EQ(runs[0].files, 2);
  ASSERT_EQ(runs[0].started.size(), 20u) << runs[0].started;  // 2026-12-11T19:20:05Z
  EXPECT_EQ(runs[0].started.back(), 'Z');

  std::vector<JournalEntry> entries;
  ASSERT_TRUE(catalog_->ReadRun(run, &entries).ok());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].file, "$D1.S.HEAD");
  EXPECT_EQ(entries[1].file, "$D1.S.OTHER");
  EXPECT_EQ(entries[0].before, old_);
  EXPECT_EQ(entries[0].after, new_);
  EXPECT_EQ(entries[0].seq, 1);
  EXPECT_EQ(entries[1].seq, 2);

  // Another process (another catalog connection) is another run.
  std::unique_ptr<Catalog> other;
  ASSERT_TRUE(Catalog::Open(root_, {}, &other).ok());
  ASSERT_TRUE(other->ReplaceAltList("$D1.S.HEAD", old_, nullptr).ok());
  EXPECT_GT(other->run(), run);
  EXPECT_EQ(Runs().size(), 2u);
}

TEST_F(JournalTest, NoChangeNoRefusalNoFailureLeavesAnEntry) {
  // The same bytes again: the label does not change.
  ASSERT_TRUE(Replace("$D1.S.HEAD", old_).ok());
  // Refused inside the transaction, and a file that is not there.
  EXPECT_EQ(Replace("$D1.S.HEAD", new_, [](const FileEntry&) -> int16_t { return 48; }).code, 48);
  EXPECT_EQ(Replace("$D1.S.NOSUCH", new_).code, 11);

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
  ASSERT_TRUE(Replace("$D1.S.HEAD", new_).ok());
  EXPECT_EQ(catalog_->run(), 1);
}

TEST_F(JournalTest, UnknownRunsAndForgetting) {
  JournalRun run;
  std::vector<JournalEntry> entries;
  EXPECT_EQ(catalog_->GetRun(1, &run).code, 11);
  EXPECT_EQ(catalog_->ReadRun(1, &entries).code, 11);

  ASSERT_TRUE(Replace("$D1.S.HEAD", new_).ok());
  const int64_t first = catalog_->run();
  int64_t runs = -1, forgotten = -1;
  ASSERT_TRUE(catalog_->ForgetBefore("2000-01-01", &runs, &forgotten).ok());
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(forgotten, 0);
  ASSERT_TRUE(catalog_->ForgetBefore("9999-12-31", &runs, &forgotten).ok());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(forgotten, 1);
  EXPECT_TRUE(Runs().empty());
  EXPECT_EQ(catalog_->GetRun(first, &run).code, 11);

  // The process goes on: its run comes back under its own id.
  ASSERT_TRUE(Replace("$D1.S.HEAD", old_).ok());
  EXPECT_EQ(catalog_->run(), first);
  ASSERT_TRUE(catalog_->ReadRun(first, &entries).ok());
  EXPECT_EQ(entries.size(), 1u);

  // Ids are never used twice, even after the newest run is forgotten.
  ASSERT_TRUE(catalog_->ForgetBefore("9999-12-31", nullptr, nullptr).ok());
  std::unique_ptr<Catalog> later;
  ASSERT_TRUE(Catalog::Open(root_, {}, &later).ok());
  ASSERT_TRUE(later->ReplaceAltList("$D1.S.HEAD", new_, nullptr).ok());
  EXPECT_GT(later->run(), first);
}

// A catalog as the version before the journal made it, built here from its
// own schema, with one file.
// A catalog as the version before the journal made it, built here from its
// own schema, with one file.
class CatalogBeforeJournalTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = MakeOldNode("node"); }

  // A new node directory below the test's own, with the old catalog in it.
  std::string MakeOldNode(const std::string& name) {
    const std::string root = dir_.path() + "/" + name;
    EXPECT_EQ(mkdir(root.c_str(), 0700), 0);
    std::string hex;
    for (unsigned char c : AltList(1, {"$DATA.S.A"})) {
      static const char kDigits[] = "0123456789ABCDEF";
      hex += kDigits[c >> 4];
      hex += kDigits[c & 15];
    }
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
                  hex + R"sql(');
)sql");
    return root;
  }

  static std::string PathIn(const std::string& root) { return root + "/catalog.db"; }

  static void Sql(const std::string& root, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(PathIn(root).c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    const std::string text = message != nullptr ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
  }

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
  std::string root_;
};

TEST_F(CatalogBeforeJournalTest, IsBroughtForwardOnceAndKeepsEveryFile) {
  FileEntry before;
  {
    std::unique_ptr<Catalog> catalog;
    Error e = Catalog::Open(root_, {}, &catalog);
    ASSERT_TRUE(e.ok()) << e.message;
    EXPECT_EQ(catalog->settings().node_name, "\\OLD");
    ASSERT_TRUE(catalog->GetFile("$DATA.SALES.HEAD", &before).ok());
    EXPECT_EQ(before.altlist, AltList(1, {"$DATA.S.A"}));
    EXPECT_EQ(before.security, "AGOA");
    std::vector<JournalRun> runs;
    EXPECT_TRUE(catalog->ListRuns(&runs).ok());
    EXPECT_TRUE(runs.empty());
  }
  EXPECT_EQ(Version(root_), 2);

  std::unique_ptr<Catalog> catalog;
  ASSERT_TRUE(Catalog::Open(root_, {}, &catalog).ok());
  EXPECT_EQ(Version(root_), 2);
  FileEntry again;
  ASSERT_TRUE(catalog->GetFile("$DATA.SALES.HEAD", &again).ok());
  EXPECT_EQ(again.altlist, before.altlist);
  EXPECT_EQ(again.owner, before.owner);
  ASSERT_TRUE(catalog->ReplaceAltList("$DATA.SALES.HEAD", AltList(1, {"$NEW.S.A"}), nullptr).ok());
  std::vector<JournalEntry> entries;
  ASSERT_TRUE(catalog->ReadRun(catalog->run(), &entries).ok());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].before, before.altlist);
}

TEST_F(CatalogBeforeJournalTest, DamagedIsRefusedAndNotWritten) {
  const struct {
    const char* what;
    const char* sql;
  } damages[] = {
      {"files table missing", "DROP TABLE files;"},
      {"node settings missing", "DELETE FROM node;"},
      {"the journal's tables there already", "CREATE TABLE runs (x); CREATE TABLE journal (y);"},
  };
  int n = 0;
  for (const auto& d : damages) {
    SCOPED_TRACE(d.what);
    const std::string root = MakeOldNode("damaged" + std::to_string(++n));
    Sql(root, d.sql);
    const std::string bytes = ReadAll(PathIn(root));
    std::unique_ptr<Catalog> catalog;
    EXPECT_EQ(Catalog::Open(root, {}, &catalog).code, 59);
    EXPECT_EQ(ReadAll(PathIn(root)), bytes);
    EXPECT_EQ(Version(root), 1);
  }
}

}  // namespace
}  // namespace nsk
