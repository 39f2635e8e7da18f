/*
 * Tests the file search calls of FileSearches over the StoreTest catalog, with name defaults of
 * node \TEST, volume $D1 and subvolume S. Start opens a search and hands back an id. Each Next
 * call delivers one matching name and returns 0, then returns 1 at the end. Finish releases the
 * id, and the All helper runs that whole sequence. The other tests cover start errors, the cap on
 * open searches, name buffer checks, resuming after a given name, writers changing the catalog
 * during a search, and catalog NextFiles pages checked against a brute-force filter built on
 * MatchPart.
 */
#include "nsk/store/search.h"

#include <tuple>

#include <algorithm>
#include <cstring>

#include "nsk/store/pattern.h"
#include "tests/support/store_test.h"

namespace nsk {
namespace {

class SearchTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // StoreTest::SetUp has to run first, because FileSearches is given catalog_ and it must
    // already exist.
    searches_ = std::make_unique<FileSearches>(catalog_.get(), &rules_);
  }

  // The pattern length is strlen of the pattern, or absent when the pattern is null. The default
  // devicetype 3 is the one that finds the disk files; PatternsPerPartInOrder shows that 5 finds
  // none.
  int16_t Start(const char* pattern, int16_t* id, std::optional<int16_t> devicetype = 3) {
    return searches_->Start(id, pattern,
                            pattern ? std::optional<int16_t>(std::strlen(pattern)) : std::nullopt,
                            {}, devicetype, {}, {}, nullptr, {});
  }

  // Every name the search delivers, then the 1 that ends it.
  std::vector<std::string> All(const char* pattern, std::optional<int16_t> devicetype = 3) {
    int16_t id = 0;
    std::vector<std::string> names;
    const int16_t e = Start(pattern, &id, devicetype);
    EXPECT_EQ(0, e) << (pattern ? pattern : "(none)");
    if (e != 0) return names;
    // 36 bytes is large enough for every name these tests make. NameBufferAndEntityInfo shows that
    // a buffer smaller than the name makes Next fail.
    char name[36];
    int16_t len = 0;
    int16_t result;
    // Names are built from len, so Next does not need to write a terminator.
    while ((result = searches_->Next(id, name, 36, &len, nullptr, {})) == 0) {
      names.emplace_back(name, len);
    }
    EXPECT_EQ(1, result) << pattern;
    // Calling Next again after the end must keep returning 1 rather than an error.
    EXPECT_EQ(1, searches_->Next(id, name, 36, &len, nullptr, {})) << "stays at the end";
    EXPECT_EQ(0, searches_->Finish(id));
    return names;
  }

  // With these defaults a bare "f1" expands to $D1.S.F1 and "t.*" to $D1.T.*, while "*" covers
  // only $D1.S.
  const NameRules rules_{NameDefaults{"\\TEST", "$D1", "S"}};
  std::unique_ptr<FileSearches> searches_;
};

using Names = std::vector<std::string>;

TEST_F(SearchTest, PatternsPerPartInOrder) {
  for (const char* n : {"$D2.S.F", "$D10.S.F", "$D1.S.F12", "$D1.S.F", "$D1.S.F1", "$D1.S.FA",
                        "$D1.S.G", "$D1.T.F", "$D1.S.ABCDEFGH", "$D1.SS.F"}) {
    MakeFile(n);
  }
  struct Case {
    const char* pattern;
    Names names;
  } cases[] = {
      {"$*.*.*",
       {"$D1.S.ABCDEFGH", "$D1.S.F", "$D1.S.F1", "$D1.S.F12", "$D1.S.FA", "$D1.S.G", "$D1.SS.F",
        "$D1.T.F", "$D10.S.F", "$D2.S.F"}},
      {"*", {"$D1.S.ABCDEFGH", "$D1.S.F", "$D1.S.F1", "$D1.S.F12", "$D1.S.FA", "$D1.S.G"}},
      {"$D1.S.F*", {"$D1.S.F", "$D1.S.F1", "$D1.S.F12", "$D1.S.FA"}},  // * matches nothing too
      {"$D1.S.*H", {"$D1.S.ABCDEFGH"}},                                // * up to 8
      {"$D1.S.F?", {"$D1.S.F1", "$D1.S.FA"}},
      {"$D1.S.F'", {"$D1.S.F1", "$D1.S.FA"}},  // one character: the caller tells letters apart
      {"$D1.S.F~", {"$D1.S.F1", "$D1.S.FA"}},
      {"$D1.S.F??", {"$D1.S.F12"}},
      {"$D?.S.F", {"$D1.S.F", "$D2.S.F"}},
      {"$D*.S.F", {"$D1.S.F", "$D10.S.F", "$D2.S.F"}},
      {"$D1.?.F", {"$D1.S.F", "$D1.T.F"}},
      {"$d1.s.f", {"$D1.S.F"}},
      {"f1", {"$D1.S.F1"}},
      {"t.*", {"$D1.T.F"}},
      {"$D1.SS", {"$D1.SS.F"}},  // subvolume pattern: its files
      {"$D2", {"$D2.S.F"}},      // volume pattern: its files
      {"$D1.S.NONE*", {}},
      {"$NOVOL.*.*", {}},
      {"\\TEST.$D1.T.*", {"\\TEST.$D1.T.F"}},
      {"\\t*.$D2.*.*", {"\\TEST.$D2.S.F"}},
      {"\\?EST.$D2.*.*", {"\\TEST.$D2.S.F"}},
      {"$TERM.#HOME", {}},
  };
  // Expected lists are in key order, comparing volume, then subvolume, then file. So $D1.S.F comes
  // before $D1.S.F1, and $D10 comes before $D2. A name is delivered with a node prefix only when
  // the pattern gave one.
  for (const Case& c : cases) EXPECT_EQ(c.names, All(c.pattern)) << c.pattern;
  // A null pattern, with its length absent, gives the same as $*.*.*.
  EXPECT_EQ(All("$*.*.*"), All(nullptr)) << "no pattern: every file";
  EXPECT_EQ(All("$*.*.*"), All("$*.*.*", std::nullopt)) << "devicetype absent";
  EXPECT_EQ(Names{}, All("$*.*.*", 5)) << "devicetype of no disk";
}

TEST_F(SearchTest, StartErrors) {
  struct Error {
    const char* pattern;
    int16_t error;
  } errors[] = {
      {"\\FAR.$D1.*.*", 14}, {"\\X*.$D1.*.*", 14}, {"$D1.S.F.G", 13},       {"$1.*.*", 13},
      {"$D1..*", 13},        {"\\TEST", 13},       {"$D1.S.ABCDEFGHI", 13}, {"$D1.S.{A}", 13},
  };
  // A node other than the default, or a node with a wildcard, fails with 14. Malformed patterns
  // fail with 13, for example too many parts, an empty part, a volume without a letter, a file id
  // of 9, or a brace. In every case the id stays unchanged.
  for (const Error& e : errors) {
    int16_t id = -5;
    EXPECT_EQ(e.error, Start(e.pattern, &id)) << e.pattern;
    EXPECT_EQ(-5, id) << e.pattern;
  }
  // A missing id pointer or a missing pattern length fails with 29, and neither failure leaves a
  // search open.
  EXPECT_EQ(29, searches_->Start(nullptr, "*", 1, {}, {}, {}, {}, nullptr, {}));
  int16_t id = -5;
  EXPECT_EQ(29, searches_->Start(&id, "*", {}, {}, {}, {}, {}, nullptr, {}));
  EXPECT_EQ(0, searches_->open_searches());
}

TEST_F(SearchTest, SixteenOpenSearchesAtMost) {
  std::vector<int16_t> ids;
  // Every one of the kMaxSearches searches must get a different id.
  for (int i = 0; i < FileSearches::kMaxSearches; ++i) {
    int16_t id = 0;
    ASSERT_EQ(0, Start("*", &id)) << i;
    EXPECT_TRUE(std::find(ids.begin(), ids.end(), id) == ids.end()) << "ids differ";
    ids.push_back(id);
  }
  int16_t id = -5;
  // One search over the limit fails with 34 and leaves id unchanged.
  EXPECT_EQ(34, Start("*", &id));
  EXPECT_EQ(-5, id);
  ASSERT_EQ(0, searches_->Finish(ids[3]));
  EXPECT_EQ(0, Start("*", &id));
  EXPECT_NE(ids[3], id) << "a finished id is not handed out again at once";
  char name[36];
  int16_t len;
  // An id that has been finished, or id 0 here, gives 590 from both Next and Finish.
  EXPECT_EQ(590, searches_->Next(ids[3], name, 36, &len, nullptr, {}));
  EXPECT_EQ(590, searches_->Finish(ids[3]));
  EXPECT_EQ(590, searches_->Next(0, name, 36, &len, nullptr, {}));
}

TEST_F(SearchTest, NameBufferAndEntityInfo) {
  MakeFile("$D1.S.ORDERS", 3, "", "SUPER.SUPER");
  MakeFile("$D1.S.TEXT", 0);
  int16_t id = 0;
  ASSERT_EQ(0, Start("\\TEST.$D1.S.*", &id));
  char name[36] = "sentinel";
  int16_t len = -7;
  // "\TEST.$D1.S.ORDERS" needs 18 bytes, one more than 17. On 563 neither the name nor len is
  // touched.
  EXPECT_EQ(563, searches_->Next(id, name, 17, &len, nullptr, {}));  // needs 18
  EXPECT_STREQ("sentinel", name);
  EXPECT_EQ(-7, len);
  EXPECT_EQ(29, searches_->Next(id, name, {}, &len, nullptr, {}));
  int16_t info[5] = {};
  ASSERT_EQ(0, searches_->Next(id, name, 36, &len, info, {}));
  // The failed Next still moved the search past ORDERS, so this call delivers the next name.
  EXPECT_EQ("\\TEST.$D1.S.TEXT", std::string(name, len));  // ORDERS was passed over
  EXPECT_EQ(3, info[0]);
  EXPECT_EQ(0, info[3]);
  // At the end, 1 comes back even with no buffer at all.
  EXPECT_EQ(1, searches_->Next(id, nullptr, {}, &len, nullptr, {}));
}

TEST_F(SearchTest, StartAfter) {
  for (const char* n : {"$D1.S.A", "$D1.S.B", "$D1.S.C"}) MakeFile(n);
  int16_t id = 0;
  // The start-after name "b", of length 1, is read in lower case, so the search delivers only what
  // comes after B.
  ASSERT_EQ(0, searches_->Start(&id, "*", 1, {}, 3, {}, {}, "b", 1));
  char name[36];
  int16_t len = 0;
  ASSERT_EQ(0, searches_->Next(id, name, 36, &len, nullptr, {}));
  EXPECT_EQ("$D1.S.C", std::string(name, len));
  EXPECT_EQ(1, searches_->Next(id, name, 36, &len, nullptr, {}));
}

// Writers go on while a search runs; it never delivers a name twice, never
// goes backwards, and delivers every name that stayed in the catalog.
TEST_F(SearchTest, CreateAndPurgeDuringASearch) {
  // Padding to three digits makes byte order match numeric order, for example F008 before F010.
  auto file = [](int i) {
    char n[24];
    std::snprintf(n, sizeof n, "$D1.S.F%03d", i);
    return std::string(n);
  };
  for (int i = 0; i < 200; i += 2) MakeFile(file(i));
  int16_t id = 0;
  ASSERT_EQ(0, Start("$D1.S.*", &id));
  Names delivered;
  char name[36];
  int16_t len = 0;
  int16_t result;
  int step = 0;
  while ((result = searches_->Next(id, name, 36, &len, nullptr, {})) == 0) {
    delivered.emplace_back(name, len);
    ++step;
    // Every fifth delivered name triggers changes. At step 5, F008 has just been delivered and at
    // is 10, so F008 is purged and made again, F007 appears behind, F111 appears ahead, and F130
    // is purged.
    if (step % 5 == 0) {
      // A name just delivered goes and comes back; one behind and one far
      // ahead are created; one far ahead is purged.
      ASSERT_TRUE(catalog_->PurgeFile(delivered.back()).ok());
      MakeFile(delivered.back());
      const int at = 2 * step;
      if (at > 3) MakeFile(file(at - 3));
      if (at + 101 < 200) MakeFile(file(at + 101));
      if (at + 120 < 200) catalog_->PurgeFile(file(at + 120));
    }
  }
  EXPECT_EQ(1, result);
  // Strictly increasing names mean nothing is delivered twice and the search never goes back, even
  // for the name that was made again.
  for (size_t i = 1; i < delivered.size(); ++i) {
    EXPECT_LT(delivered[i - 1], delivered[i]) << "at " << i;
  }
  Names now;
  catalog_->ForEachFile("$D1.S.*", [&now](const FileEntry& f) {
    now.push_back(f.name);
    return true;
  });
  // Only the even names made before the search are checked. Each one still in the catalog must
  // have been delivered, while names created during the search may or may not show.
  for (int i = 0; i < 200; i += 2) {
    const std::string n = file(i);
    const bool kept = std::find(now.begin(), now.end(), n) != now.end();
    const bool seen = std::find(delivered.begin(), delivered.end(), n) != delivered.end();
    EXPECT_TRUE(!kept || seen) << n;
  }
}

TEST_F(SearchTest, ManyPages) {
  Names made;
  // Three full pages plus 5 leaves the last page short. Every name has four digits, so creation
  // order is key order.
  for (int i = 0; i < 3 * FileSearches::kPage + 5; ++i) {
    made.push_back("$D2.P.F" + std::to_string(1000 + i));
    MakeFile(made.back());
  }
  EXPECT_EQ(made, All("$D2.*.*"));
  EXPECT_EQ(made, All("$D*.P.F1*"));
}

// A page reads from the last name outwards: the rest of its subvolume,
// the rest of its volume, the volumes after it. Pages of any size, from
// any name (one the catalog holds or not, before, inside or past the
// pattern's range), must give exactly the names the pattern matches after
// that name, in order, each once.
TEST_F(SearchTest, PagesFromAnyNameGiveTheRestInOrder) {
  // Listed in key order: $V1 before $V12 before $V2, and F1 before F2.
  const std::vector<FileKey> stored = {
      {"$A", "S", "F1"},   {"$A", "S", "F2"},   {"$A", "T", "F1"},  {"$A", "TT", "G"},
      {"$V1", "S", "A"},   {"$V1", "S", "F1"},  {"$V1", "S", "F2"}, {"$V1", "S2", "F1"},
      {"$V1", "X", "F1"},  {"$V12", "S", "F1"}, {"$V2", "S", "F"},  {"$V2", "S", "F1"},
      {"$V2", "SA", "F3"}, {"$W", "S", "F1"},
  };
  for (const char* v : {"$A", "$V1", "$V12", "$V2", "$W"}) ASSERT_TRUE(catalog_->AddVolume(v).ok());
  for (const FileKey& k : stored) MakeFile(k.Name());
  const FilePattern patterns[] = {
      {"*", "*", "*"},      {"$V*", "*", "*"},    {"$V1", "*", "*"},   {"$V1", "S", "*"},
      {"$V1", "S", "F*"},   {"$V1", "S*", "F?"},  {"$V?", "S*", "F1"}, {"$V*", "S", "F*"},
      {"$V2", "S", "F1"},   {"$*", "T*", "*"},    {"$V1*", "*", "F1"}, {"$Z*", "*", "*"},
  };
  // An empty volume means no last name, so NextFiles is given nullptr.
  std::vector<FileKey> starts = {{"", "", ""}};  // from the start
  for (const FileKey& k : stored) {
    starts.push_back(k);
    // Appending "0" gives a key that sorts just after k and before the next stored key, for
    // example F10 between F1 and F2.
    starts.push_back({k.volume, k.subvolume, k.file + "0"});  // a name between two stored ones
  }
  // Partial keys and a key past every volume test starts that are not file names.
  starts.push_back({"$V1", "S", ""});
  starts.push_back({"$V1", "", ""});
  starts.push_back({"$ZZ", "Z", "Z"});
  // The three parts are compared as a tuple, which is the order NextFiles must return.
  const auto order = [](const FileKey& k) { return std::tie(k.volume, k.subvolume, k.file); };
  for (const FilePattern& p : patterns) {
    for (const FileKey& start : starts) {
      const bool from_start = start.volume.empty();
      Names expected;
      for (const FileKey& k : stored) {
        // The expected names come from brute force: every stored key after the start that matches
        // all three parts.
        if ((from_start || order(k) > order(start)) && MatchPart(p.volume, k.volume) &&
            MatchPart(p.subvolume, k.subvolume) && MatchPart(p.file, k.file)) {
          expected.push_back(k.Name());
        }
      }
      for (int limit : {1, 2, 3, 5, 64}) {
        SCOPED_TRACE(p.volume + "." + p.subvolume + "." + p.file + " after " + start.Name() +
                     ", pages of " + std::to_string(limit));
        Names got;
        std::vector<FileKey> page;
        FileKey last = start;
        bool started = !from_start;
        // 100 pages is only a cap against a loop that never ends. A page shorter than limit ends
        // the search, while a full page leads to one more call that may come back empty.
        for (int pages = 0; pages < 100; ++pages) {
          ASSERT_TRUE(catalog_->NextFiles(p, started ? &last : nullptr, limit, &page).ok());
          for (const FileKey& k : page) got.push_back(k.Name());
          if (page.size() < static_cast<size_t>(limit)) break;
          last = page.back();
          started = true;
        }
        EXPECT_EQ(got, expected);
      }
    }
  }
}

}  // namespace
}  // namespace nsk
