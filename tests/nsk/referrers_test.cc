// Who names a file (Catalog::Referrers): the index kept in the transaction
// of every label write, checked after each kind of write against what the
// labels themselves say, under faults, and beside another writer.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <utility>

#include "nsk/store/catalog.h"
#include "nsk/store/fault.h"
#include "tests/support/store_test.h"

namespace nsk {
namespace {

using Row = std::pair<std::string, std::string>;  // a file id, a head file naming one

class ReferrersTest : public StoreTest {
 protected:
  // The rows of altrefs, read with SQLite alone; a row whose head is no
  // file shows as "#ID".
  std::set<Row> IndexRows() {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(catalog_->path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT a.fileid, COALESCE(f.volume || '.' || f.subvolume || '.' || "
                                 "f.fileid, '#' || a.head) FROM altrefs AS a LEFT JOIN files AS f "
                                 "ON f.id = a.head",
                                 -1, &s, nullptr),
              SQLITE_OK);
    std::set<Row> rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
      rows.emplace(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                   reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
  }

  // The rows the labels of the node call for: each name a label records
  // that decodes, as the node tells names apart.
  std::set<Row> LabelRows() {
    std::set<Row> rows;
    Error e = catalog_->ForEachFile("$*.*.*", [&rows](const FileEntry& file) {
      AltKeyList list;
      if (!DecodeAltKeyList(file.altlist, &list).empty()) return true;
      for (const std::string& name : list.files) {
        // A row per file id: the index narrows, the labels decide.
        const std::string identity = AltFileIdentity(name, "\\TEST");
        rows.emplace(identity.substr(identity.rfind('.') + 1), file.name);
      }
      return true;
    });
    EXPECT_TRUE(e.ok()) << e.message;
    return rows;
  }

  std::vector<std::string> Referrers(const std::string& name) {
    std::vector<std::string> heads;
    Error e = catalog_->Referrers(name, &heads);
    EXPECT_TRUE(e.ok()) << name << ": " << e.message;
    return heads;
  }

  Error Replace(const std::string& name, const std::string& altlist) {
    return catalog_->ReplaceAltList(name, altlist, nullptr);
  }
};

using Heads = std::vector<std::string>;

// Every write that sets a label, one after another; after each the index
// holds exactly the rows the labels call for.
TEST_F(ReferrersTest, EveryWriteThatSetsALabelKeepsTheIndexExact) {
  const std::string damaged = AltList(1, {"$D1.S.ALT"}).substr(0, 17);
  const struct {
    const char* what;
    std::function<Error()> write;
  } steps[] = {
      {"create",
       [&] {
         FileEntry head;
         head.name = "$D2.S.H1";
         head.altlist = AltList(2, {"$D1.S.ALT", "$OLD.S.B"});
         return catalog_->CreateFile(head);
       }},
      {"create in bulk, a name twice, the local node's part, another node, a damaged label",
       [&] {
         const std::vector<std::pair<const char*, std::string>> files = {
             {"$D1.S.H2", AltList(2, {"$d1.s.alt", "\\test.$D1.S.ALT"})},
             {"$D1.S.H3", AltList(1, {"\\FAR.$D1.S.ALT"})},
             {"$D10.S.H4", damaged},
             {"$D1.S.ALT", ""},
         };
         size_t at = 0;
         return catalog_->CreateFiles([&](FileEntry* entry) {
           if (at == files.size()) return false;
           *entry = FileEntry();
           entry->name = files[at].first;
           entry->altlist = files[at].second;
           ++at;
           return true;
         });
       }},
      {"copy", [&] { return catalog_->CopyFile("$D2.S.H1", "$D1.T.H1"); }},
      {"copy with a map",
       [&] {
         return catalog_->CopyFile("$D2.S.H1", "$D1.U.H1", [](std::string* altlist) {
           *altlist = AltList(2, {"$D1.S.ALT", "$NEW.S.B"});
           return Ok();
         });
       }},
      {"a name moves",
       [&] {
         return Replace("$D2.S.H1", AltList(2, {"$NEW.S.ALT", "$OLD.S.B"}));
       }},
      {"only the keys change",
       [&] {
         return Replace("$D2.S.H1", AltList(1, {"$NEW.S.ALT", "$OLD.S.B"}));
       }},
      {"damaged", [&] { return Replace("$D1.S.H2", damaged); }},
      {"mended", [&] { return Replace("$D10.S.H4", AltList(1, {"$D1.S.ALT"})); }},
      {"no names", [&] { return Replace("$D1.S.H3", ""); }},
      {"purge", [&] { return catalog_->PurgeFile("$D1.T.H1"); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    Error e = step.write();
    ASSERT_TRUE(e.ok()) << e.message;
    EXPECT_EQ(IndexRows(), LabelRows());
  }
  EXPECT_EQ(Referrers("$D1.S.ALT"), (Heads{"$D1.U.H1", "$D10.S.H4"}));
  EXPECT_EQ(Referrers("$NEW.S.ALT"), (Heads{"$D2.S.H1"}));
  EXPECT_EQ(Referrers("$OLD.S.B"), (Heads{"$D2.S.H1"}));
  EXPECT_EQ(Referrers("$NEW.S.B"), (Heads{"$D1.U.H1"}));
}

// How a name asked for is told apart: case and the local node's part do not
// count, another node's part does. The file need not exist, and a head that
// names it twice comes once.
TEST_F(ReferrersTest, NamesAreComparedAsTheNodeTellsThemApart) {
  MakeFile("$D1.S.TWICE", 3, AltList(2, {"$D1.S.ALT", "\\TEST.$d1.s.alt"}));
  MakeFile("$D1.S.FAR", 3, AltList(1, {"\\FAR.$D1.S.ALT"}));
  MakeFile("$D2.A.ONCE", 3, AltList(1, {"$D1.S.ALT"}));
  const struct {
    const char* name;
    Heads heads;
  } cases[] = {
      {"$D1.S.ALT", {"$D1.S.TWICE", "$D2.A.ONCE"}},
      {"$d1.s.Alt", {"$D1.S.TWICE", "$D2.A.ONCE"}},
      {"\\test.$D1.S.ALT", {"$D1.S.TWICE", "$D2.A.ONCE"}},
      {"\\FAR.$D1.S.ALT", {"$D1.S.FAR"}},
      {"\\far.$d1.s.alt", {"$D1.S.FAR"}},
      {"$D1.S.NONE", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Referrers(c.name), c.heads) << c.name;
}

// A write that fails at any of its store operations leaves the index as it
// leaves the label: as it was.
TEST_F(ReferrersTest, AWriteThatFailsAnywhereLeavesTheIndexAsItWas) {
  MakeFile("$D1.S.HEAD", 3, AltList(1, {"$OLD.S.A"}));
  MakeFile("$D1.S.SRC", 3, AltList(1, {"$OLD.S.A"}));
  const std::set<Row> before = IndexRows();
  const struct {
    const char* what;
    std::function<Error()> write;
  } writes[] = {
      {"label",
       [&] {
         return Replace("$D1.S.HEAD", AltList(1, {"$NEW.S.A", "$NEW.S.B"}));
       }},
      {"create",
       [&] {
         FileEntry entry;
         entry.name = "$D1.S.NEW";
         entry.altlist = AltList(1, {"$NEW.S.A"});
         return catalog_->CreateFile(entry);
       }},
      {"copy", [&] { return catalog_->CopyFile("$D1.S.SRC", "$D2.S.SRC"); }},
      {"purge", [&] { return catalog_->PurgeFile("$D1.S.SRC"); }},
  };
  FaultPlan plan;
  InstallFaultPlan(&plan);
  for (const auto& w : writes) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(w.what) + ", operation " + std::to_string(n));
      plan.Clear();
      plan.FailNth(n, FaultKind::kIoError);
      const Error e = w.write();
      if (e.ok()) break;  // past its last operation: written
      EXPECT_EQ(e.code, 190);
      EXPECT_EQ(IndexRows(), before);
    }
    plan.Clear();
    EXPECT_EQ(IndexRows(), LabelRows()) << w.what;
    EXPECT_NE(IndexRows(), before) << w.what << " wrote nothing";
    // Back to the start for the next write.
    InstallFaultPlan(nullptr);
    for (const char* name : {"$D1.S.NEW", "$D2.S.SRC"}) catalog_->PurgeFile(name);
    if (Label("$D1.S.HEAD") != AltList(1, {"$OLD.S.A"})) {
      ASSERT_TRUE(Replace("$D1.S.HEAD", AltList(1, {"$OLD.S.A"})).ok());
    }
    FileEntry source;
    if (catalog_->GetFile("$D1.S.SRC", &source).code == err::kNotFound) {
      MakeFile("$D1.S.SRC", 3, AltList(1, {"$OLD.S.A"}));
    }
    ASSERT_EQ(IndexRows(), before);
    InstallFaultPlan(&plan);
  }
  InstallFaultPlan(nullptr);
}

// The answer is the node as it is now: a page of a search read just before
// does not hide what another process wrote since.
TEST_F(ReferrersTest, AnswersTheCurrentStateWhateverWasReadBefore) {
  MakeFile("$D1.S.HEAD", 3, AltList(1, {"$OLD.S.A"}));
  EXPECT_EQ(Referrers("$OLD.S.A"), (Heads{"$D1.S.HEAD"}));
  std::vector<FileKey> page;
  ASSERT_TRUE(catalog_->NextFiles(FilePattern(), nullptr, 10, &page).ok());  // a snapshot

  std::unique_ptr<Catalog> other;
  ASSERT_TRUE(Catalog::Open(root_, {}, &other).ok());
  ASSERT_TRUE(other->ReplaceAltList("$D1.S.HEAD", AltList(1, {"$NEW.S.A"}), nullptr).ok());
  EXPECT_EQ(Referrers("$OLD.S.A"), Heads{});
  EXPECT_EQ(Referrers("$NEW.S.A"), (Heads{"$D1.S.HEAD"}));
}

// Two processes rewriting the same labels at once: every write reads the
// label it replaces inside its own transaction, so the index ends exact.
TEST_F(ReferrersTest, TwoWritersAtOnceLeaveTheIndexExact) {
  const std::vector<std::string> heads = {"$D1.S.H1", "$D1.S.H2", "$D1.S.H3"};
  for (const std::string& head : heads) MakeFile(head, 3, AltList(1, {"$OLD.S.A"}));
  catalog_.reset();
  std::vector<pid_t> writers;
  for (int w = 0; w < 2; ++w) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::unique_ptr<Catalog> catalog;
      if (!Catalog::Open(root_, {}, &catalog).ok()) _exit(1);
      for (int i = 0; i < 150; ++i) {
        const std::string name = "$W" + std::to_string(w) + ".S.A" + std::to_string(i % 4);
        const std::string label = i % 5 == 0 ? "" : AltList(1, {name, "$OLD.S.A"});
        if (!catalog->ReplaceAltList(heads[i % heads.size()], label, nullptr).ok()) _exit(2);
      }
      _exit(0);
    }
    writers.push_back(child);
  }
  for (pid_t writer : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  ASSERT_TRUE(Catalog::Open(root_, {}, &catalog_).ok());
  EXPECT_EQ(IndexRows(), LabelRows());
}

}  // namespace
}  // namespace nsk
