/*
 * Tests the label store: user parsing and access rules, reads of file info and lists by name, and
 * list writes against files made through StoreTest. Each LabelsTest case builds a Labels from the
 * catalog, the shared name rules and a parsed user. Read and Alter wrap the raw word-buffer calls
 * so that cases can compare byte strings. Later tests depend on state a Labels keeps between
 * calls: what it last read of each file, and whether a commit ended with an unknown outcome. A
 * FaultPlan is installed globally, and each test that installs one removes it again before it
 * ends.
 */
#include "nsk/store/labels.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <cstring>

#include "nsk/store/fault.h"
#include "tests/support/store_test.h"

namespace nsk {
namespace {

// The five list items every Read asks for and every Alter writes by default; AlterList refuses any
// other count or order with 590.
const int16_t kItems[5] = {100, 101, 102, 103, 104};

// Fails the current test, naming the text, if it does not parse; the user is still returned so the
// test can go on.
User As(const char* text) {
  User user;
  EXPECT_TRUE(ParseUser(text, &user)) << text;
  return user;
}

class LabelsTest : public StoreTest {
 protected:
  // The rules and catalog outlive the returned Labels, so each case may build as many as it needs.
  Labels LabelsOf(const char* user) { return Labels(catalog_.get(), &rules_, As(user)); }

  // Reads items 100 to 104 of `name` through FILE_GETINFOLISTBYNAME_.
  int16_t Read(Labels& labels, const std::string& name, std::string* list,
               int16_t result_max = 10000) {
    // The 0x5a5a fill and the -7 sentinels make an unwritten buffer or output visible; 5000 words
    // are 10000 bytes, which matches the default result_max.
    std::vector<int16_t> buffer(5000, 0x5a5a);
    int16_t length = -7, item = -7;
    const int16_t e =
        labels.GetInfoListByName(name.data(), static_cast<int16_t>(name.size()), kItems, 5,
                                 buffer.data(), result_max, &length, &item);
    // Only a success touches `list`, so a refused read leaves the caller's string as it was;
    // SingleItemsAndErrors relies on this.
    if (e == 0) list->assign(reinterpret_cast<const char*>(buffer.data()), length);
    return e;
  }

  int16_t Alter(Labels& labels, const std::string& name, const std::string& list,
                const int16_t* items = kItems, int16_t count = 5) {
    // Rounds up to whole words and adds one, so an odd-length list ("extra bytes") fits and an
    // empty list still has a valid pointer; the byte length passed on is the list's own.
    std::vector<int16_t> buffer(list.size() / 2 + 1);
    std::memcpy(buffer.data(), list.data(), list.size());
    int16_t item = -7;
    return labels.AlterList(name.data(), static_cast<int16_t>(name.size()), items, count,
                            buffer.data(), static_cast<int16_t>(list.size()), {}, &item);
  }

  // Node, volume and subvolume defaults; the cases show a partial name such as "head" resolving to
  // $D1.S.HEAD.
  const NameRules rules_{NameDefaults{"\\TEST", "$D1", "S"}};
};

TEST(UserTest, ParseAndAccess) {
  User u;
  EXPECT_TRUE(ParseUser("sales.joe", &u));
  EXPECT_EQ("SALES.JOE", u.Text());
  // Each is rejected: empty, no dot, an empty part, a leading digit, three parts, or a first part
  // of nine letters.
  for (const char* bad : {"", "SALES", "SALES.", ".JOE", "1S.JOE", "S.J.K", "SALESMANX.JOE"}) {
    EXPECT_FALSE(ParseUser(bad, &u)) << bad;
  }
  // The cases change only the second character of the security string, so that character alone
  // decides write access here. A is anyone, G is the owner's group (SALES), O is the owner only,
  // and - is the super user only; SUPER.ANN is not treated as super.
  struct Case {
    const char* user;
    const char* security;  // of a file owned by SALES.JOE
    bool may_write;
  } cases[] = {
      {"SALES.JOE", "AAAA", true},  {"OTHER.ANN", "AAAA", true},   {"SALES.ANN", "AGAA", true},
      {"OTHER.ANN", "AGAA", false}, {"SALES.JOE", "AOAA", true},   {"SALES.ANN", "AOAA", false},
      {"SALES.JOE", "A-AA", false}, {"SUPER.SUPER", "A-AA", true}, {"SUPER.ANN", "AOAA", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.may_write, MayAccess(As(c.user), "SALES.JOE", c.security, Access::kWrite))
        << c.user << " " << c.security;
  }
  // A security string shorter than four characters grants nothing, not even to the owner.
  EXPECT_FALSE(MayAccess(As("SALES.JOE"), "SALES.JOE", "AA", Access::kWrite));
}

TEST(UserTest, ProcessUserFromTheEnvironment) {
  User u;
  // With no NSK_USER the process runs as the super user.
  unsetenv("NSK_USER");
  ASSERT_TRUE(ProcessUser(&u).ok());
  EXPECT_TRUE(u.IsSuper());
  setenv("NSK_USER", "sales.joe", 1);
  ASSERT_TRUE(ProcessUser(&u).ok());
  EXPECT_EQ("SALES.JOE", u.Text());
  setenv("NSK_USER", "nobody", 1);
  // "nobody" has no dot, so it fails to parse and gives 590 rather than a default user.
  EXPECT_EQ(590, ProcessUser(&u).code);
  // Clears the variable so that later tests in the same process see the default user.
  unsetenv("NSK_USER");
}

TEST_F(LabelsTest, GetInfoByName) {
  MakeFile("$D1.S.HEAD", 3);
  MakeFile("$D1.S.LOG", 2);
  Labels labels = LabelsOf("SALES.JOE");  // reading needs no access
  struct Case {
    const char* name;
    int16_t error;
    int16_t type;
  } cases[] = {
      // A full name is taken apart where it is asked for, any other
      // resolved: each in turn must answer for its own file.
      {"$D1.S.HEAD", 0, 3},
      {"\\TEST.$D1.S.LOG", 0, 2},
      {"head", 0, 3},
      {"\\test.$d1.s.log", 0, 2},
      {"$d1.s.head", 0, 3},
      {"$D1.S.NONE", 11, 0},
      {"\\TEST.$D2.S.HEAD", 11, 0},
      {"$D1.S.HE*", 13, 0},
      {"$D1..X", 13, 0},
      {"\\FAR.$D1.S.HEAD", 14, 0},
  };
  for (const Case& c : cases) {
    // Prefilled with -1 so a failing call can be seen to leave the array untouched.
    int16_t info[5] = {-1, -1, -1, -1, -1};
    EXPECT_EQ(c.error, labels.GetInfoByName(c.name, static_cast<int16_t>(std::strlen(c.name)), info,
                                            nullptr, {}, {}))
        << c.name;
    if (c.error == 0) {
      // For these files the call gives 3 in word 0, 0 in word 1, and the type given to MakeFile in
      // word 3.
      EXPECT_EQ(3, info[0]) << c.name;
      EXPECT_EQ(0, info[1]) << c.name;
      EXPECT_EQ(c.type, info[3]) << c.name;
    } else {
      EXPECT_EQ(-1, info[0]) << c.name;
    }
  }
}

TEST_F(LabelsTest, ListsReadBackExactlyAsWritten) {
  // Mixes a partial name with a fully qualified one on another volume; both are stored and read as
  // plain bytes.
  const std::string sane = AltList(2, {"$D1.S.ALT1", "\\TEST.$D2.T.ALT2"});
  std::string damaged = AltList(1, {"$D1.S.ALT1"});
  // Per the test comments, offset 14 holds M and offset 16 the first name's length word; raising
  // that length to 40 points past the end of the buffer.
  damaged[2 + 12 + 2] = 40;  // a name length far past the end
  const std::string cases[] = {
      sane,
      damaged,
      AltList(300, {}),                // more keys than any buffer
      std::string("\xff\xff", 2),      // N = -1 and nothing else
      std::string("\x01\x00\x02", 3),  // cut inside the descriptors
      AltList(0, {}),
  };
  Labels labels = LabelsOf("SALES.JOE");
  int i = 0;
  // Each list, even a malformed one, goes into its own file and must come back byte for byte. A
  // read never checks or repairs what is stored.
  for (const std::string& stored : cases) {
    const std::string name = "$D1.S.F" + std::to_string(i++);
    MakeFile(name, 3, stored);
    std::string read;
    ASSERT_EQ(0, Read(labels, name, &read)) << name;
    EXPECT_EQ(stored, read) << name;
  }
  MakeFile("$D1.S.EMPTY", 0, "");
  std::string read;
  ASSERT_EQ(0, Read(labels, "$D1.S.EMPTY", &read));
  // A file with an empty label still gives a four-byte result rather than an empty one.
  EXPECT_EQ(std::string(4, '\0'), read) << "no stored items: N = 0, M = 0";
}

TEST_F(LabelsTest, SingleItemsAndErrors) {
  MakeFile("$D1.S.HEAD", 3, AltList(1, {"$D1.S.ALT"}));
  Labels labels = LabelsOf("SUPER.SUPER");
  const int16_t m_only[] = {102, 104};
  int16_t buffer[64];
  int16_t length = 0, item = -7;
  // Asking for only items 102 and 104 returns just those items' bytes, here 11 bytes, with no
  // bytes from the unrequested items.
  ASSERT_EQ(0, labels.GetInfoListByName("HEAD", 4, m_only, 2, buffer, 128, &length, &item));
  EXPECT_EQ(std::string("\x01\x00$D1.S.ALT", 11),
            std::string(reinterpret_cast<char*>(buffer), length));

  const int16_t bad[] = {100, 99};
  EXPECT_EQ(590, labels.GetInfoListByName("HEAD", 4, bad, 2, buffer, 128, &length, &item));
  // `item` reports the zero-based index of the first bad entry: 99 sits at index 1.
  EXPECT_EQ(1, item);
  EXPECT_EQ(11, labels.GetInfoListByName("NONE", 4, kItems, 5, buffer, 128, &length, &item));
  EXPECT_EQ(13, labels.GetInfoListByName("H*", 2, kItems, 5, buffer, 128, &length, &item));

  // Too small a buffer: nothing written, never a cut list.
  std::string read = "untouched";
  length = -7;
  // Reading all five items gives back the stored list unchanged, so its size is exactly the room
  // the read needs. One byte less gives 563 and writes nothing; the exact size succeeds.
  const int16_t needed = static_cast<int16_t>(AltList(1, {"$D1.S.ALT"}).size());
  EXPECT_EQ(563, Read(labels, "$D1.S.HEAD", &read, needed - 1));
  EXPECT_EQ("untouched", read);
  EXPECT_EQ(0, Read(labels, "$D1.S.HEAD", &read, needed));
}

TEST_F(LabelsTest, AlterListWritesAllFiveItems) {
  // The owner is SALES.JOE with owner-only write (O), so the writer below is allowed.
  MakeFile("$D1.S.HEAD", 3, AltList(2, {"$OLD.S.ALT1", "$OLD.S.ALT2"}), "SALES.JOE", "AOAA");
  Labels labels = LabelsOf("SALES.JOE");
  const std::string moved = AltList(2, {"$D1.S.ALT1", "\\TEST.$NEWVOL.NEWSUB.ALT2"});
  ASSERT_EQ(0, Alter(labels, "head", moved));
  EXPECT_EQ(moved, Label("$D1.S.HEAD"));
  std::string read;
  ASSERT_EQ(0, Read(labels, "$D1.S.HEAD", &read));
  EXPECT_EQ(moved, read);
  // The change is durable: a new connection sees it.
  catalog_.reset();
  ASSERT_TRUE(Catalog::Open(root_, {}, &catalog_).ok());
  EXPECT_EQ(moved, Label("$D1.S.HEAD"));
}

// A label read, changed by another process, then written back from what
// was read: the write must not overwrite the other process's change.
TEST_F(LabelsTest, AWriteAfterAReadIsRefusedWhenTheLabelChangedInBetween) {
  const std::string original = AltList(1, {"$OLD.S.ALT"});
  const std::string theirs = AltList(1, {"$OTHER.X.CHANGED"});
  const std::string mine = AltList(1, {"$NEW.KEYS.ALT"});
  MakeFile("$D1.S.HEAD", 3, original);
  MakeFile("$D1.S.NEXT", 3, original);
  Labels labels = LabelsOf("SUPER.SUPER");
  std::string read;

  ASSERT_EQ(0, Read(labels, "$D1.S.HEAD", &read));
  std::unique_ptr<Catalog> other;
  ASSERT_TRUE(Catalog::Open(root_, {}, &other).ok());
  // A second Catalog stands in for another process changing the label after this Labels read it.
  ASSERT_TRUE(other->ReplaceAltList("$D1.S.HEAD", theirs, nullptr).ok());
  // The write is checked against the bytes this Labels last read; they no longer match, so it
  // gives kLocked and stores nothing.
  EXPECT_EQ(sys::err::kLocked, Alter(labels, "$D1.S.HEAD", mine));
  EXPECT_EQ(theirs, Label("$D1.S.HEAD"));

  // Read again: now the write goes through, and a second write of this
  // process builds on its own first one.
  ASSERT_EQ(0, Read(labels, "$D1.S.HEAD", &read));
  EXPECT_EQ(0, Alter(labels, "$D1.S.HEAD", mine));
  // Passes only because the first write replaced the remembered bytes with `mine`.
  EXPECT_EQ(0, Alter(labels, "$D1.S.HEAD", original));
  EXPECT_EQ(original, Label("$D1.S.HEAD"));

  // A write with no read of that file before it is not checked.
  ASSERT_TRUE(other->ReplaceAltList("$D1.S.NEXT", theirs, nullptr).ok());
  // NEXT was never read through `labels`, so nothing is compared and the other process's change is
  // overwritten.
  EXPECT_EQ(0, Alter(labels, "$D1.S.NEXT", mine));
  EXPECT_EQ(mine, Label("$D1.S.NEXT"));

  // Reads of other files in between do not make it forget what it read.
  ASSERT_EQ(0, Read(labels, "$D1.S.HEAD", &read));
  ASSERT_EQ(0, Read(labels, "$D1.S.NEXT", &read));
  ASSERT_TRUE(other->ReplaceAltList("$D1.S.HEAD", theirs, nullptr).ok());
  // The memory of HEAD survived the read of NEXT; it is kept per file, not just for the last file
  // read.
  EXPECT_EQ(sys::err::kLocked, Alter(labels, "$D1.S.HEAD", mine));
  EXPECT_EQ(theirs, Label("$D1.S.HEAD"));
}

// Every refusal leaves the stored label byte for byte what it was.
TEST_F(LabelsTest, AlterListRefusals) {
  const std::string original = AltList(1, {"$OLD.S.ALT"});
  MakeFile("$D1.S.HEAD", 3, original, "SALES.JOE", "AOAA");
  std::string long_count = AltList(1, {"$D1.S.ALT"});
  // Offset 14 is M; it now claims two names but only one follows.
  long_count[2 + 12] = 2;  // M = 2 with one name
  std::string short_name = AltList(1, {"$D1.S.ALT"});
  // The low byte of the first name's length word; 8 against the 9 bytes of "$D1.S.ALT".
  short_name[2 + 12 + 2] = 8;  // the name's length word says 8, 9 bytes follow
  const int16_t wrong_order[] = {100, 101, 103, 102, 104};
  struct Case {
    const char* what;
    const char* user;
    std::string name;
    std::string list;
    const int16_t* items;
    int16_t count;
    int16_t error;
  } cases[] = {
      {"items out of order", "SALES.JOE", "$D1.S.HEAD", original, wrong_order, 5, 590},
      {"four items", "SALES.JOE", "$D1.S.HEAD", original, kItems, 4, 590},
      {"M too large", "SALES.JOE", "$D1.S.HEAD", long_count, kItems, 5, 21},
      {"name length off", "SALES.JOE", "$D1.S.HEAD", short_name, kItems, 5, 21},
      {"N past the end", "SALES.JOE", "$D1.S.HEAD", AltList(1, {}).substr(0, 8), kItems, 5, 21},
      {"empty list", "SALES.JOE", "$D1.S.HEAD", "", kItems, 5, 21},
      {"extra bytes", "SALES.JOE", "$D1.S.HEAD", AltList(1, {"$D1.S.ALT"}) + "X", kItems, 5, 21},
      {"partial name", "SALES.JOE", "$D1.S.HEAD", AltList(1, {"ALT"}), kItems, 5, 21},
      {"wild card", "SALES.JOE", "$D1.S.HEAD", AltList(1, {"$D1.S.AL*"}), kItems, 5, 21},
      {"device name", "SALES.JOE", "$D1.S.HEAD", AltList(1, {"$TERM.#HOME"}), kItems, 5, 21},
      {"36-byte name", "SALES.JOE", "$D1.S.HEAD",
       AltList(1, {"\\ABCDEFG.$ABCDEFG.ABCDEFGH.ABCDEFGHI"}), kItems, 5, 21},
      {"missing file", "SALES.JOE", "$D1.S.GONE", AltList(1, {"$D1.S.ALT"}), kItems, 5, 11},
      {"other user", "SALES.ANN", "$D1.S.HEAD", AltList(1, {"$D1.S.ALT"}), kItems, 5, 48},
      {"other node", "SALES.JOE", "\\FAR.$D1.S.HEAD", AltList(1, {"$D1.S.ALT"}), kItems, 5, 14},
  };
  for (const Case& c : cases) {
    // A fresh Labels per case, so no remembered read or ended write carries over from an earlier
    // case.
    Labels labels = LabelsOf(c.user);
    EXPECT_EQ(c.error, Alter(labels, c.name, c.list, c.items, c.count)) << c.what;
    EXPECT_EQ(original, Label("$D1.S.HEAD")) << c.what;
  }
}

TEST_F(LabelsTest, AlterListLockedOrFailingStoreChangesNothing) {
  const std::string original = AltList(1, {"$OLD.S.ALT"});
  const std::string moved = AltList(1, {"$D1.S.ALT"});
  MakeFile("$D1.S.HEAD", 3, original);
  Labels labels = LabelsOf("SUPER.SUPER");

  sqlite3* other = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(catalog_->path().c_str(), &other));
  // BEGIN IMMEDIATE takes the database write lock on the second connection and holds it until the
  // ROLLBACK.
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
  // Lowers the busy wait to 20 ms, so the blocked write returns 40 quickly instead of waiting.
  catalog_->SetBusyTimeout(20);
  EXPECT_EQ(40, Alter(labels, "$D1.S.HEAD", moved));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr));
  sqlite3_close(other);
  EXPECT_EQ(original, Label("$D1.S.HEAD"));

  FaultPlan plan;
  InstallFaultPlan(&plan);
  struct Case {
    const char* what;
    bool at_commit;
    int nth;
    FaultKind kind;
    int16_t error;
  } cases[] = {
      {"commit I/O error", true, 0, FaultKind::kIoError, 190},
      {"commit disk full", true, 0, FaultKind::kDiskFull, 43},
      {"commit busy", true, 0, FaultKind::kBusy, 40},
      {"begin busy", false, 1, FaultKind::kBusy, 40},
      {"read I/O error", false, 2, FaultKind::kIoError, 190},
      {"write disk full", false, 3, FaultKind::kDiskFull, 43},
  };
  for (const Case& c : cases) {
    // A commit that fails ends the writes of its Labels (the next test).
    Labels fresh = LabelsOf("SUPER.SUPER");
    if (c.at_commit) {
      plan.FailNextCommit(c.kind);
    } else {
      plan.FailNth(c.nth, c.kind);
    }
    EXPECT_EQ(c.error, Alter(fresh, "$D1.S.HEAD", moved)) << c.what;
    // Cleared before Label reads, so the check itself is not made to fail.
    plan.Clear();
    EXPECT_EQ(original, Label("$D1.S.HEAD")) << c.what;
  }
  InstallFaultPlan(nullptr);
  // `labels` has only seen a busy failure, which does not end its writes, so it can still write
  // once the faults are gone.
  EXPECT_EQ(0, Alter(labels, "$D1.S.HEAD", moved));
  EXPECT_EQ(moved, Label("$D1.S.HEAD"));
}

// A COMMIT that fails but for a lock may have put the change in the log:
// its outcome is unknown, and no label is written after it, whatever the
// file, without a single store operation.
TEST_F(LabelsTest, ACommitOfUnknownOutcomeEndsTheWrites) {
  const std::string original = AltList(1, {"$OLD.S.ALT"});
  const std::string moved = AltList(1, {"$D1.S.ALT"});
  MakeFile("$D1.S.A", 3, original);
  MakeFile("$D1.S.B", 3, original);
  FaultPlan plan;
  InstallFaultPlan(&plan);
  const struct {
    FaultKind kind;
    int16_t error;
    bool ends;
  } cases[] = {
      {FaultKind::kIoError, 190, true},
      {FaultKind::kDiskFull, 43, true},
      {FaultKind::kBusy, 40, false},  // a lock refuses the COMMIT before it writes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // A new Labels per case, because an ended Labels would refuse every later case.
    Labels labels = LabelsOf("SUPER.SUPER");
    plan.FailNextCommit(c.kind);
    EXPECT_EQ(c.error, Alter(labels, "$D1.S.A", moved));
    // After an I/O or disk-full commit failure it names the file whose outcome is unknown; after a
    // busy failure it stays empty.
    EXPECT_EQ(labels.unknown_outcome(), c.ends ? "$D1.S.A" : "");
    plan.Clear();
    // In the ending cases, B gets back the same error as the failed commit even with the faults
    // cleared.
    EXPECT_EQ(c.ends ? c.error : 0, Alter(labels, "$D1.S.B", moved));
    if (c.ends) {
      // operations() counts the store calls made since Clear; zero shows the refusal came from the
      // Labels alone.
      EXPECT_EQ(plan.operations(), 0) << "a refused write touched the store";
      EXPECT_EQ(original, Label("$D1.S.B"));
    } else {
      EXPECT_EQ(moved, Label("$D1.S.B"));
      // Puts B back to the original so that a case after this one starts from the same label.
      EXPECT_EQ(0, Alter(labels, "$D1.S.B", original));
    }
  }
  InstallFaultPlan(nullptr);
}

}  // namespace
}  // namespace nsk
