// How current the catalog's reads are: a search's page begins a snapshot
// that the reads after it share for at most ReadSnapshot::kMaxAge; reads
// with no page before them, and every write, see the current state.
// "Another process" is a second connection to the same node.
#include "nsk/store/read_snapshot.h"

#include <thread>

#include "tests/support/store_test.h"

namespace nsk {
namespace {

class ReadSnapshotTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    MakeFile("$D1.S.A", 3, AltList(1, {"$OLD.K.A"}));
    MakeFile("$D1.S.B", 3, AltList(1, {"$OLD.K.B"}));
    CatalogOptions options;
    options.busy_timeout_ms = 100;
    Error e = Catalog::Open(root_, options, &other_);
    ASSERT_TRUE(e.ok()) << e.message;
  }

  // Reads the page of $D1.S.*, as a search does.
  void ReadPage() {
    std::vector<FileKey> keys;
    ASSERT_TRUE(catalog_->NextFiles(FilePattern{"$D1", "S", "*"}, nullptr, 16, &keys).ok());
    ASSERT_EQ(keys.size(), 2u);
  }

  // The other process changes a label and creates a file.
  void OtherWrites() {
    ASSERT_TRUE(other_->ReplaceAltList("$D1.S.A", AltList(1, {"$OTHER.K.A"}), nullptr).ok());
    FileEntry entry;
    entry.name = "$D2.S.NEW";
    ASSERT_TRUE(other_->CreateFile(entry).ok());
  }

  bool Exists(const std::string& name) {
    int16_t type = 0, code = 0;
    return catalog_->GetFileType(name, &type, &code).ok();
  }

  static void OutliveTheBound() {
    std::this_thread::sleep_for(ReadSnapshot::kMaxAge + std::chrono::milliseconds(20));
  }

  std::unique_ptr<Catalog> other_;
};

TEST_F(ReadSnapshotTest, WithoutAPageEveryReadIsCurrent) {
  EXPECT_EQ(Label("$D1.S.A"), AltList(1, {"$OLD.K.A"}));
  EXPECT_FALSE(Exists("$D2.S.NEW"));
  OtherWrites();
  EXPECT_EQ(Label("$D1.S.A"), AltList(1, {"$OTHER.K.A"}));
  EXPECT_TRUE(Exists("$D2.S.NEW"));
}

TEST_F(ReadSnapshotTest, ReadsAfterAPageSeeItsMomentUntilTheBound) {
  ReadPage();
  OtherWrites();
  // From the page's rows, and from its snapshot for a name not on it.
  EXPECT_EQ(Label("$D1.S.A"), AltList(1, {"$OLD.K.A"}));
  EXPECT_FALSE(Exists("$D2.S.NEW"));
  OutliveTheBound();
  EXPECT_EQ(Label("$D1.S.A"), AltList(1, {"$OTHER.K.A"}));
  EXPECT_TRUE(Exists("$D2.S.NEW"));
}

TEST_F(ReadSnapshotTest, TheNextPageIsCurrent) {
  ReadPage();
  OtherWrites();
  ReadPage();
  EXPECT_EQ(Label("$D1.S.A"), AltList(1, {"$OTHER.K.A"}));
  EXPECT_TRUE(Exists("$D2.S.NEW"));
}

TEST_F(ReadSnapshotTest, EndReadingMakesTheNextReadCurrent) {
  ReadPage();
  OtherWrites();
  catalog_->EndReading();
  EXPECT_EQ(Label("$D1.S.A"), AltList(1, {"$OTHER.K.A"}));
  EXPECT_TRUE(Exists("$D2.S.NEW"));
}

TEST_F(ReadSnapshotTest, AWalkOverTheFilesEndsItsSnapshotWhenItEnds) {
  int visited = 0;
  ASSERT_TRUE(catalog_
                  ->ForEachFile("$D1.S.*",
                                [&](const FileEntry&) {
                                  ++visited;
                                  return true;
                                })
                  .ok());
  EXPECT_EQ(visited, 2);
  OtherWrites();
  EXPECT_EQ(Label("$D1.S.A"), AltList(1, {"$OTHER.K.A"}));
  EXPECT_TRUE(Exists("$D2.S.NEW"));
}

TEST_F(ReadSnapshotTest, AWriteDecidesOnTheCurrentLabelAndEndsTheSnapshot) {
  ReadPage();
  OtherWrites();
  ASSERT_EQ(Label("$D1.S.A"), AltList(1, {"$OLD.K.A"}));  // the page's
  std::string seen;
  Error e = catalog_->ReplaceAltList("$D1.S.A", AltList(1, {"$NEW.K.A"}),
                                     [&](const FileEntry& stored) -> int16_t {
                                       seen = stored.altlist;
                                       return 73;
                                     });
  EXPECT_EQ(e.code, 73);
  EXPECT_EQ(seen, AltList(1, {"$OTHER.K.A"})) << "the check saw the page's label";
  e = catalog_->ReplaceAltList("$D1.S.B", AltList(1, {"$NEW.K.B"}), nullptr);
  ASSERT_TRUE(e.ok()) << e.message;
  // The writes ended the snapshot: the other process's changes are seen,
  // and so is this catalog's own.
  EXPECT_EQ(Label("$D1.S.A"), AltList(1, {"$OTHER.K.A"}));
  EXPECT_EQ(Label("$D1.S.B"), AltList(1, {"$NEW.K.B"}));
  EXPECT_TRUE(Exists("$D2.S.NEW"));
}

TEST_F(ReadSnapshotTest, OwnCreateAndPurgeAreSeenAtOnce) {
  ReadPage();
  ASSERT_TRUE(catalog_->PurgeFile("$D1.S.A").ok());
  EXPECT_FALSE(Exists("$D1.S.A"));
  FileEntry entry;
  entry.name = "$D1.S.A";
  entry.file_type = 1;
  ASSERT_TRUE(catalog_->CreateFile(entry).ok());
  int16_t type = 0, code = 0;
  ASSERT_TRUE(catalog_->GetFileType("$D1.S.A", &type, &code).ok());
  EXPECT_EQ(type, 1);
}

TEST_F(ReadSnapshotTest, AnOpenSnapshotHoldsUpNoWriter) {
  ReadPage();
  EXPECT_FALSE(Exists("$D1.S.NONE"));  // the snapshot holds its read lock now
  for (int i = 0; i < 3; ++i) {
    Error e =
        other_->ReplaceAltList("$D1.S.B", AltList(1, {"$W.K.B" + std::to_string(i)}), nullptr);
    EXPECT_TRUE(e.ok()) << e.message;
  }
}

// Who names a file, asked as of the page (what check asks for every name):
// the page's moment, answered again from what was read, until the bound or
// this process's own write; asked as of now: the current state, whatever
// was read before.
TEST_F(ReadSnapshotTest, ReferrersAsOfThePageKeepTheBoundAndSeeOwnWrites) {
  using Heads = std::vector<std::string>;
  auto referrers = [&](const char* name, Catalog::AsOf as_of, size_t limit = SIZE_MAX) {
    Heads heads;
    const Error e = catalog_->Referrers(name, &heads, limit, as_of);
    EXPECT_TRUE(e.ok()) << e.message;
    return heads;
  };
  const Catalog::AsOf page = Catalog::AsOf::kPage, now = Catalog::AsOf::kNow;
  MakeFile("$D2.S.C", 3, AltList(1, {"$OLD.K.A"}));
  ReadPage();
  EXPECT_EQ(referrers("$OLD.K.A", page, 1), (Heads{"$D1.S.A"}));
  EXPECT_EQ(referrers("$OLD.K.A", page), (Heads{"$D1.S.A", "$D2.S.C"})) << "another limit";
  OtherWrites();  // $D1.S.A names $OTHER.K.A now
  EXPECT_EQ(referrers("$OLD.K.A", page), (Heads{"$D1.S.A", "$D2.S.C"}));
  EXPECT_EQ(referrers("$OTHER.K.A", page), Heads{});
  EXPECT_EQ(referrers("$OLD.K.A", now), (Heads{"$D2.S.C"}));
  OutliveTheBound();
  EXPECT_EQ(referrers("$OTHER.K.A", page), (Heads{"$D1.S.A"}));

  ReadPage();
  EXPECT_EQ(referrers("$OLD.K.B", page), (Heads{"$D1.S.B"}));
  ASSERT_TRUE(catalog_->ReplaceAltList("$D1.S.B", AltList(1, {"$NEW.K.B"}), nullptr).ok());
  EXPECT_EQ(referrers("$OLD.K.B", page), Heads{});
  EXPECT_EQ(referrers("$NEW.K.B", page), (Heads{"$D1.S.B"}));
}

// A lookup that finds nothing after a page learns the stretch of names up to
// the next file the snapshot holds (absent_names.h), and answers names in
// it without a statement: only where the snapshot holds none, and only
// while that snapshot lasts.
TEST_F(ReadSnapshotTest, ANameFoundMissingAnswersOnlyItsStretchOfTheSnapshot) {
  MakeFile("$D1.T.C");
  MakeFile("$D2.S.M");
  ReadPage();
  ASSERT_FALSE(Exists("$D1.S.Z"));  // learns: nothing up to $D1.T.C
  const struct {
    const char* name;
    bool exists;
  } cases[] = {
      {"$D1.S.Z", false}, {"$D1.S.ZZ", false}, {"$D1.T.B", false}, {"$D1.T.C", true},
      {"$D1.T.CA", false}, {"$D1.S.A", true},  {"$D2.S.M", true},  {"$D2.S.A", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Exists(c.name), c.exists) << c.name;
}

TEST_F(ReadSnapshotTest, AStretchFoundMissingEndsWithItsSnapshot) {
  ReadPage();
  ASSERT_FALSE(Exists("$D2.S.A"));  // nothing from here to the end
  FileEntry entry;
  entry.name = "$D2.S.B";
  ASSERT_TRUE(other_->CreateFile(entry).ok());
  EXPECT_FALSE(Exists("$D2.S.B")) << "the snapshot's own answer";
  ReadPage();
  EXPECT_TRUE(Exists("$D2.S.B")) << "a new page is a new snapshot";

  ASSERT_FALSE(Exists("$D2.S.C"));
  entry.name = "$D2.S.D";
  ASSERT_TRUE(other_->CreateFile(entry).ok());
  OutliveTheBound();
  EXPECT_TRUE(Exists("$D2.S.D")) << "past the bound";

  ReadPage();
  ASSERT_FALSE(Exists("$D2.S.E"));
  entry.name = "$D2.S.F";
  ASSERT_TRUE(catalog_->CreateFile(entry).ok());
  EXPECT_TRUE(Exists("$D2.S.F")) << "this process's own create";
}

}  // namespace
}  // namespace nsk
