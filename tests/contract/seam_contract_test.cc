// What the program relies on from the procedures behind sys::, checked on
// both implementations of the seam: the recording fake the program's unit
// tests run on, and the real platform on a node in a temporary directory.
// The platform is the reference; a case that fails only for the fake means
// the fake has drifted, and the unit tests built on it prove less than they
// seem to.
//
// Each case runs through the free functions of sys/guardian.h, as the
// program calls them, against a "world" (worlds.h): one process on a node
// whose files, labels and access rights the case sets up in the same words
// for both implementations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "nsk/format/alt_key_list.h"
#include "sys/guardian.h"
#include "tests/contract/worlds.h"

namespace keymend::contract {
namespace {

// ---- Helpers ------------------------------------------------------------------

constexpr int16_t kSentinel = 0x5A5A;
const std::vector<int16_t> kAllItems = {100, 101, 102, 103, 104};
constexpr char kHead[] = "$DATA.SALES.ORDERS";

int16_t Len(const std::string& s) { return static_cast<int16_t>(s.size()); }

// Words as a label stores them, little-endian.
std::string Words(std::initializer_list<int> words) {
  std::string out;
  for (int w : words) {
    const auto u = static_cast<uint16_t>(w);
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

// A label with `keys` descriptors and `files`.
std::string Label(int keys, const std::vector<std::string>& files) {
  nsk::AltKeyList list;
  for (int k = 0; k < keys; ++k) {
    nsk::AltKey key;
    key.specifier = static_cast<int16_t>(('A' << 8) | ('A' + k));
    key.length = 4;
    key.offset = static_cast<int16_t>(4 * k);
    list.keys.push_back(key);
  }
  list.files = files;
  return nsk::EncodeAltKeyList(list);
}

// What FILE_GETINFOLISTBYNAME_ did to its outputs.
struct Read {
  int16_t error = 0;
  int16_t length = kSentinel;
  int16_t error_item = kSentinel;
  std::string bytes;      // the result_length bytes delivered, on success
  bool untouched = true;  // the result buffer still holds only sentinels
};

// What FILE_ALTERLIST_ answered.
struct Alter {
  int16_t error = 0;
  int16_t error_item = kSentinel;
};

template <typename World>
class SeamContractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(world_.SetUp());
    previous_ = sys::install(world_.guardian());
    installed_ = true;
  }
  void TearDown() override {
    if (installed_) sys::install(previous_);
  }

  void Add(const WorldFile& file) { ASSERT_NO_FATAL_FAILURE(world_.Add(file)); }

  Read ReadItems(const std::string& name, const std::vector<int16_t>& items, int16_t room,
                 std::optional<int16_t> numberitems = {}) {
    std::vector<int16_t> buffer(12000, kSentinel);
    Read r;
    r.error = sys::FILE_GETINFOLISTBYNAME_(name.data(), Len(name), items.data(),
                                           numberitems.value_or(static_cast<int16_t>(items.size())),
                                           buffer.data(), room, &r.length, &r.error_item);
    r.untouched =
        std::all_of(buffer.begin(), buffer.end(), [](int16_t w) { return w == kSentinel; });
    if (r.error == 0 && r.length >= 0 && r.length <= 24000) {
      r.bytes.assign(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(r.length));
    }
    return r;
  }
  Read ReadAll(const std::string& name) { return ReadItems(name, kAllItems, 10000); }

  Alter AlterItems(const std::string& name, const std::string& list,
                   const std::vector<int16_t>& items = kAllItems,
                   std::optional<int16_t> valueslen = {}) {
    std::vector<int16_t> values(list.size() / 2 + 1);
    if (!list.empty()) std::memcpy(values.data(), list.data(), list.size());
    Alter a;
    a.error = sys::FILE_ALTERLIST_(name.data(), Len(name), items.data(),
                                   static_cast<int16_t>(items.size()), values.data(),
                                   valueslen.value_or(Len(list)), std::nullopt, &a.error_item);
    return a;
  }

  World world_;

 private:
  sys::Guardian* previous_ = nullptr;
  bool installed_ = false;
};

class WorldNames {
 public:
  template <typename World>
  static std::string GetName(int) {
    return World::kName;
  }
};

using Worlds = ::testing::Types<FakeWorld, PlatformWorld>;
TYPED_TEST_SUITE(SeamContractTest, Worlds, WorldNames);

// ---- FILE_GETINFOLISTBYNAME_ --------------------------------------------------

// A cut list must never look like a whole one: written back, it would lose
// names. So a list that does not fit is not delivered at all.
TYPED_TEST(SeamContractTest, LabelThatDoesNotFitIsNotDeliveredAtAll) {
  // Items of 2, 24, 2, 4 and 26 bytes: they end at 2, 26, 28, 32 and 58.
  const std::string label = Label(2, {"$OLD.SALES.A1", "$OLD.SALES.A2"});
  ASSERT_EQ(label.size(), 58u);
  this->Add({kHead, 3, label});
  const struct {
    const char* why;
    int16_t room;
    int16_t error_item;  // the first item that does not fit
  } cases[] = {
      {"one byte short", 57, 4}, {"the lengths cut", 30, 3}, {"only N fits", 2, 1},
      {"no room", 0, 0},         {"negative room", -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Read r = this->ReadItems(kHead, kAllItems, c.room);
    EXPECT_EQ(r.error, sys::err::kBufferTooSmall);
    EXPECT_EQ(r.error_item, c.error_item);
    EXPECT_EQ(r.length, kSentinel) << "result_length written";
    EXPECT_TRUE(r.untouched) << "bytes written into the caller's buffer";
  }
  const Read whole = this->ReadItems(kHead, kAllItems, 58);
  EXPECT_EQ(whole.error, 0);
  EXPECT_EQ(whole.bytes, label);
}

TYPED_TEST(SeamContractTest, LabelReadGivesTheItemsAskedInTheOrderAsked) {
  const std::string label = Label(2, {"$OLD.SALES.A1", "$OLD.SALES.A2"});
  this->Add({kHead, 3, label});
  const std::string n = label.substr(0, 2), keys = label.substr(2, 24), m = label.substr(26, 2),
                    lengths = label.substr(28, 4), names = label.substr(32);
  const struct {
    const char* why;
    std::vector<int16_t> items;
    std::string expected;
  } cases[] = {
      {"all five", kAllItems, label},
      {"N alone", {100}, n},
      {"the descriptors alone", {101}, keys},
      {"the files", {102, 103, 104}, m + lengths + names},
      {"names before N", {104, 100}, names + n},
      {"one item twice", {102, 102}, m + m},
      {"none", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Read r = this->ReadItems(kHead, c.items, 10000);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.length, Len(c.expected));
    EXPECT_EQ(r.bytes, c.expected);
  }

  const struct {
    const char* why;
    std::vector<int16_t> items;
    std::optional<int16_t> count;
    int16_t error;
    int16_t error_item;
  } errors[] = {
      {"an item code below the list", {100, 99}, {}, sys::err::kBadParameterValue, 1},
      {"an item code above it", {105}, {}, sys::err::kBadParameterValue, 0},
      {"a negative count", {100}, -1, sys::err::kBadParameterValue, 0},
  };
  for (const auto& c : errors) {
    SCOPED_TRACE(c.why);
    const Read r = this->ReadItems(kHead, c.items, 10000, c.count);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.error_item, c.error_item);
    EXPECT_TRUE(r.untouched);
  }
}

// A damaged label reaches the program as it is stored, so that the
// program's own guards are what stands between it and the damage.
TYPED_TEST(SeamContractTest, LabelWhoseCountsDoNotFitReadsBackAsStored) {
  const std::string good = Label(1, {"$OLD.SALES.A1", "$OLD.SALES.A2"});
  const struct {
    const char* why;
    std::string stored;
  } cases[] = {
      {"N beyond the list", Words({50, 0, 0})},
      {"M beyond the list", Words({1, 0, 0, 0, 0, 0, 0, 9, 5})},
      {"negative N", Words({-1, 0})},
      {"negative M", Words({0, -3})},
      {"bytes after the names", good + "JUNK"},
      {"cut inside a name", good.substr(0, good.size() - 3)},
      {"one byte", "\x01"},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string name = "$DATA.BAD.F" + std::to_string(i++);
    this->Add({name, 3, c.stored});
    const Read r = this->ReadAll(name);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.length, Len(c.stored));
    EXPECT_EQ(r.bytes, c.stored);
  }
  // A file stored without any of the items has no keys and no files.
  this->Add({"$DATA.BAD.NONE", 3, ""});
  const Read none = this->ReadAll("$DATA.BAD.NONE");
  EXPECT_EQ(none.error, 0);
  EXPECT_EQ(none.bytes, Words({0, 0}));
}

// ---- Names of the label procedures --------------------------------------------

// The program passes the names the search found and, in a dry run, the
// names it built: any case, with or without the local node.
TYPED_TEST(SeamContractTest, LabelProceduresTakeNamesAsThePlatformDoes) {
  const std::string label = Label(1, {"$OLD.SALES.A1"});
  this->Add({kHead, sys::file_type::kRelative, label});
  const struct {
    const char* why;
    std::string name;
    int16_t error;
  } cases[] = {
      {"as stored", kHead, 0},
      {"lower case", "$data.sales.orders", 0},
      {"with the local node", "\\NODE.$DATA.SALES.ORDERS", 0},
      {"with the local node in lower case", "\\node.$data.sales.orders", 0},
      {"partial, completed from the defaults", "sales.orders", 0},
      {"no such file", "$DATA.SALES.NONE", sys::err::kNotFound},
      {"no such volume", "$NOVOL.SALES.ORDERS", sys::err::kNotFound},
      {"another node", "\\FAR.$DATA.SALES.ORDERS", sys::err::kNoSuchDevice},
      {"a wild card", "$DATA.SALES.ORD*", sys::err::kIllegalName},
      {"an illegal character", "$DATA.SALES.ORD_RS", sys::err::kIllegalName},
      {"a device", "$TERM.#HOME", sys::err::kIllegalName},
      {"a subvolume", "$DATA.SALES", sys::err::kIllegalName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    int16_t typeinfo[5] = {kSentinel, kSentinel, kSentinel, kSentinel, kSentinel};
    int16_t recordlen = kSentinel;
    EXPECT_EQ(sys::FILE_GETINFOBYNAME_(c.name.data(), Len(c.name), typeinfo, &recordlen), c.error);
    if (c.error == 0) {
      EXPECT_EQ(typeinfo[0], sys::kDeviceTypeDisk);
      EXPECT_EQ(typeinfo[3], sys::file_type::kRelative);
      EXPECT_EQ(recordlen, 4096);
    } else {
      EXPECT_EQ(typeinfo[3], kSentinel) << "type information written on error";
    }
    const Read r = this->ReadAll(c.name);
    EXPECT_EQ(r.error, c.error);
    if (c.error == 0) {
      EXPECT_EQ(r.bytes, label);
    }
    // The label as read, written back: nothing changes.
    EXPECT_EQ(this->AlterItems(c.name, label).error, c.error);
    EXPECT_EQ(this->world_.StoredLabel(kHead), label);
  }
}

// ---- FILE_ALTERLIST_ --------------------------------------------------------

TYPED_TEST(SeamContractTest, LabelWriteRefusesABadItemList) {
  const std::string label = Label(1, {"$OLD.SALES.A1"});
  const std::string moved = Label(1, {"$DATA2.SALES.A1"});
  this->Add({kHead, 3, label});
  const struct {
    const char* why;
    std::vector<int16_t> items;
    std::optional<int16_t> valueslen;
    int16_t error_item;
  } cases[] = {
      {"an item missing", {100, 101, 102, 103}, {}, 4},
      {"two items swapped", {100, 101, 102, 104, 103}, {}, 3},
      {"N last", {101, 102, 103, 104, 100}, {}, 0},
      {"an item more", {100, 101, 102, 103, 104, 104}, {}, 5},
      {"a negative length", kAllItems, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Alter a = this->AlterItems(kHead, moved, c.items, c.valueslen);
    EXPECT_EQ(a.error, sys::err::kBadParameterValue);
    EXPECT_EQ(a.error_item, c.error_item);
    EXPECT_EQ(this->world_.StoredLabel(kHead), label);
  }
}

// The dry run of the program foresees these refusals (error 21) from the
// names it built; the write must refuse the same lists.
TYPED_TEST(SeamContractTest, LabelWriteRefusesAListWhoseCountsOrNamesDoNotFit) {
  const std::string label = Label(1, {"$OLD.SALES.A1"});
  const std::string good = Label(1, {"$DATA2.SALES.A1"});
  this->Add({kHead, 3, label});
  const struct {
    const char* why;
    std::string list;
    int16_t error_item;
  } cases[] = {
      {"empty", "", 0},
      {"one byte", "\x01", 0},
      {"negative N", Words({-1, 0}), 0},
      {"N beyond the list", good.substr(0, 8), 1},
      {"negative M", Words({0, -1}), 2},
      {"M beyond the list", Words({0, 3, 5}), 3},
      {"a name of length 0", Label(1, {""}), 3},
      {"a name of 36 bytes", Label(1, {"$OLD.X.B" + std::string(28, '1')}), 3},
      {"cut inside the name", good.substr(0, good.size() - 1), 3},
      {"bytes after the last name", good + "J", 4},
      {"no file id", Label(1, {"$OLD.X"}), 4},
      {"a device", Label(1, {"$TERM.#HOME"}), 4},
      {"a wild card", Label(1, {"$OLD.X.B*"}), 4},
      {"an illegal character", Label(1, {"$OLD.X.B_1"}), 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Alter a = this->AlterItems(kHead, c.list);
    EXPECT_EQ(a.error, sys::err::kIllegalCount);
    EXPECT_EQ(a.error_item, c.error_item);
    EXPECT_EQ(this->world_.StoredLabel(kHead), label);
  }
  // Names the write takes: on another node, in lower case, 35 bytes.
  for (const std::string name :
       {"\\FAR.$DATA2.SALES.A1", "$data2.sales.a1", "\\NODEABC.$VOLUMEA.SUBVOLAA.FILEIDAB"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(this->AlterItems(kHead, Label(1, {name})).error, 0);
    EXPECT_EQ(this->world_.StoredLabel(kHead), Label(1, {name}));
  }
}

// A label names at most 100 alternate-key files, and each key's file number
// is one of those (0 to 99); the first item at fault is named. One name
// twice is a list like any other: a run may move two names onto one.
TYPED_TEST(SeamContractTest, LabelWriteRefusesMoreFilesOrFileNumbersThanALabelHolds) {
  const std::string label = Label(1, {"$OLD.SALES.A1"});
  this->Add({kHead, 3, label});
  auto list = [](const std::vector<int>& file_numbers, int files) {
    nsk::AltKeyList l;
    for (int number : file_numbers) {
      nsk::AltKey key;
      key.specifier = static_cast<int16_t>(('A' << 8) | 'A');
      key.length = 4;
      key.file_number = static_cast<int16_t>(number);
      l.keys.push_back(key);
    }
    for (int i = 0; i < files; ++i) l.files.push_back("$DATA2.SALES.A" + std::to_string(i));
    return nsk::EncodeAltKeyList(l);
  };
  const struct {
    const char* why;
    std::string list;
    int16_t error_item;
  } refused[] = {
      {"101 files", list({0}, 101), 2},
      {"a key of file -1", list({0, -1}, 2), 1},
      {"a key of file 100", list({100}, 100), 1},
      {"a key of file 100 and 101 files", list({100}, 101), 1},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.why);
    const Alter a = this->AlterItems(kHead, c.list);
    EXPECT_EQ(a.error, sys::err::kIllegalCount);
    EXPECT_EQ(a.error_item, c.error_item);
    EXPECT_EQ(this->world_.StoredLabel(kHead), label);
  }
  const struct {
    const char* why;
    std::string list;
  } written[] = {
      {"100 files, keys of the first and the last", list({0, 99}, 100)},
      {"one name twice", Label(2, {"$DATA2.SALES.A1", "$DATA2.SALES.A1"})},
  };
  for (const auto& c : written) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(this->AlterItems(kHead, c.list).error, 0);
    EXPECT_EQ(this->world_.StoredLabel(kHead), c.list);
  }
}

// The list is checked before the file: the dry run asks about the names
// first and about the file after, and must get the answer the write gives.
TYPED_TEST(SeamContractTest, LabelWriteChecksTheListThenTheFileThenTheAccess) {
  const std::string label = Label(1, {"$OLD.SALES.A1"});
  const std::string good = Label(1, {"$DATA2.SALES.A1"});
  const std::string bad = Label(1, {"$DATA2.SALES"});
  this->Add({kHead, 3, label});
  this->Add({"$DATA.SALES.LOCKED", 3, label, false});
  const struct {
    const char* why;
    std::string name;
    std::string list;
    int16_t error;
  } cases[] = {
      {"a bad list for no file", "$DATA.SALES.NONE", bad, sys::err::kIllegalCount},
      {"a bad list for a file it may not write", "$DATA.SALES.LOCKED", bad,
       sys::err::kIllegalCount},
      {"a good list for no file", "$DATA.SALES.NONE", good, sys::err::kNotFound},
      {"a good list for a file it may not write", "$DATA.SALES.LOCKED", good, sys::err::kSecurity},
      {"a good list for a file it may write", kHead, good, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(this->AlterItems(c.name, c.list).error, c.error);
  }
  EXPECT_EQ(this->world_.StoredLabel("$DATA.SALES.LOCKED"), label);
  EXPECT_EQ(this->world_.StoredLabel(kHead), good);
  const Read r = this->ReadAll(kHead);
  EXPECT_EQ(r.bytes, good);
}

// No lost update: a label read by this process and changed by another
// since is not written over.
TYPED_TEST(SeamContractTest, LabelWriteRefusesALabelChangedSinceItWasRead) {
  const std::string first = Label(1, {"$OLD.SALES.A1"});
  const std::string theirs = Label(1, {"$OTHER.SALES.A1"});
  const std::string ours = Label(1, {"$DATA2.SALES.A1"});
  this->Add({kHead, 3, first});

  ASSERT_EQ(this->ReadAll(kHead).error, 0);
  ASSERT_NO_FATAL_FAILURE(this->world_.ChangeLabelElsewhere(kHead, theirs));
  EXPECT_EQ(this->AlterItems(kHead, ours).error, sys::err::kLocked);
  EXPECT_EQ(this->world_.StoredLabel(kHead), theirs);

  // Read again, the change is known and the write goes on.
  const Read again = this->ReadAll(kHead);
  EXPECT_EQ(again.bytes, theirs);
  EXPECT_EQ(this->AlterItems(kHead, ours).error, 0);
  EXPECT_EQ(this->world_.StoredLabel(kHead), ours);

  // Its own write is no change by another process.
  EXPECT_EQ(this->AlterItems(kHead, first).error, 0);
  EXPECT_EQ(this->world_.StoredLabel(kHead), first);

  // A label this process never read is written without the check.
  this->Add({"$DATA.SALES.UNREAD", 3, first});
  ASSERT_NO_FATAL_FAILURE(this->world_.ChangeLabelElsewhere("$DATA.SALES.UNREAD", theirs));
  EXPECT_EQ(this->AlterItems("$DATA.SALES.UNREAD", ours).error, 0);
  EXPECT_EQ(this->world_.StoredLabel("$DATA.SALES.UNREAD"), ours);
}

// ---- FILE_OPEN_ for the access check of the dry run ---------------------------

TYPED_TEST(SeamContractTest, WriteOnlyOpenTellsWhetherTheLabelMayBeWritten) {
  this->Add({kHead, 3, Label(1, {"$OLD.SALES.A1"})});
  this->Add({"$DATA.SALES.LOCKED", 3, Label(1, {"$OLD.SALES.A1"}), false});
  const struct {
    const char* why;
    std::string name;
    int16_t error;
  } cases[] = {
      {"a file it may write", kHead, 0},
      {"the same, with the local node in lower case", "\\node.$data.sales.orders", 0},
      {"a file it may not write", "$DATA.SALES.LOCKED", sys::err::kSecurity},
      {"no such file", "$DATA.SALES.NONE", sys::err::kNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    int16_t filenum = kSentinel;
    EXPECT_EQ(sys::FILE_OPEN_(c.name.data(), Len(c.name), &filenum, sys::kAccessWriteOnly),
              c.error);
    if (c.error != 0) {
      EXPECT_EQ(filenum, -1);
      continue;
    }
    EXPECT_GE(filenum, 0);
    EXPECT_EQ(sys::FILE_CLOSE_(filenum), 0);
    EXPECT_EQ(sys::FILE_CLOSE_(filenum), sys::err::kFileNotOpen);
  }
}

// ---- The search ---------------------------------------------------------------

TYPED_TEST(SeamContractTest, SearchDeliversNamesInOrderThenOne) {
  for (const char* name : {"$DATA.SALES.C", "$DATA.SALES.A", "$DATA.SALES.B"}) {
    this->Add({name, 3, Label(1, {"$OLD.SALES.A1"})});
  }
  const std::string pattern = "$DATA.SALES.*";
  int16_t id = kSentinel;
  ASSERT_EQ(sys::FILENAME_FINDSTART_(&id, pattern.data(), Len(pattern), std::nullopt,
                                     sys::kDeviceTypeDisk),
            0);
  std::vector<std::string> found;
  int16_t error = 0;
  for (int i = 0; i < 10; ++i) {
    char name[36];
    int16_t namelen = kSentinel;
    error = sys::FILENAME_FINDNEXT_(id, name, 36, &namelen);
    if (error != 0) break;
    ASSERT_GE(namelen, 0);
    ASSERT_LE(namelen, 36);
    found.emplace_back(name, static_cast<size_t>(namelen));
  }
  EXPECT_EQ(found, (std::vector<std::string>{"$DATA.SALES.A", "$DATA.SALES.B", "$DATA.SALES.C"}));
  EXPECT_EQ(error, sys::err::kEndOfFile);
  char name[36];
  int16_t namelen = 0;
  EXPECT_EQ(sys::FILENAME_FINDNEXT_(id, name, 36, &namelen), sys::err::kEndOfFile) << "again";
  EXPECT_EQ(sys::FILENAME_FINDFINISH_(id), 0);
  EXPECT_EQ(sys::FILENAME_FINDNEXT_(id, name, 36, &namelen), sys::err::kBadParameterValue);
  EXPECT_EQ(sys::FILENAME_FINDFINISH_(id), sys::err::kBadParameterValue);
}

// ---- The name procedures, on the calls the program makes -----------------------

// A name procedure's result: the error, and on success the name delivered.
struct NameCase {
  const char* why;
  std::string in;
  int16_t error;
  std::string out;
};

TYPED_TEST(SeamContractTest, ResolveCompletesAsTheProgramExpects) {
  const NameCase cases[] = {
      {"the default template", "*", 0, "$DATA.USER.*"},
      {"a file id", "orders", 0, "$DATA.USER.ORDERS"},
      {"a subvolume and a file id", "sales.orders", 0, "$DATA.SALES.ORDERS"},
      {"a full name in lower case", "$data2.sales.a1", 0, "$DATA2.SALES.A1"},
      {"with a node", "\\node.$data2.sales.a1", 0, "\\NODE.$DATA2.SALES.A1"},
      {"wild cards stay", "$DATA.S*.A?", 0, "$DATA.S*.A?"},
      {"a volume and a subvolume", "$OLD.X", 0, "$OLD.X"},
      {"an illegal character", "$OLD.X.B_1", sys::err::kIllegalName, ""},
      {"36 bytes", "$OLD.X.B" + std::string(28, '1'), sys::err::kIllegalName, ""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.why);
    char out[36];
    int16_t outlen = kSentinel;
    EXPECT_EQ(sys::FILENAME_RESOLVE_(c.in.data(), Len(c.in), out, 36, &outlen), c.error);
    if (c.error == 0) {
      EXPECT_EQ(std::string(out, static_cast<size_t>(outlen)), c.out);
    } else {
      EXPECT_EQ(outlen, kSentinel);
    }
  }
  // The user's default location completes a trial name, in place.
  const NameCase with_defaults[] = {
      {"a volume and a subvolume", "$DATA2.SALES", 0, "$DATA2.SALES.TEST"},
      {"a volume", "$DATA2", 0, "$DATA2.USER.TEST"},
      {"a node", "\\FAR", 0, "\\FAR.$DATA.USER.TEST"},
      {"a full name", "$DATA2.SALES.X", sys::err::kIllegalName, ""},
      {"an illegal volume", "$1DATA", sys::err::kIllegalName, ""},
  };
  for (const NameCase& c : with_defaults) {
    SCOPED_TRACE(c.why);
    char line[36] = "Test";
    int16_t outlen = kSentinel;
    EXPECT_EQ(sys::FILENAME_RESOLVE_(line, 4, line, 36, &outlen, std::nullopt, nullptr,
                                     std::nullopt, nullptr, std::nullopt, c.in.data(), Len(c.in)),
              c.error);
    if (c.error == 0) {
      EXPECT_EQ(std::string(line, static_cast<size_t>(outlen)), c.out);
    }
  }
  char small[8];
  int16_t smalllen = 0;
  EXPECT_EQ(sys::FILENAME_RESOLVE_("orders", 6, small, sizeof small, &smalllen),
            sys::err::kBufferTooSmall);
}

TYPED_TEST(SeamContractTest, DecomposeGivesThePiecesTheProgramTakes) {
  const struct {
    NameCase c;
    int16_t level;
    int16_t options;
  } cases[] = {
      // The location of a head file, or of the process's defaults.
      {{"up to the subvolume", "$DATA.SALES.ORDERS", 0, "$DATA.SALES"}, 1, 2},
      {{"with the node", "\\NODE.$DATA.SALES.ORDERS", 0, "\\NODE.$DATA.SALES"}, 1, 2},
      {{"the defaults", "$DATA.USER", 0, "$DATA.USER"}, 1, 2},
      {{"a partial name", "orders", 0, "$DATA.USER"}, 1, 2},
      // The dry run: what follows the volume of a built name.
      {{"a full name", "$DATA2.SALES.A1", 0, "SALES.A1"}, 1, 1},
      {{"no file id", "$OLD.X", 0, "X"}, 1, 1},
      {{"a device", "$TERM.#HOME", 0, "#HOME"}, 1, 1},
      // The search: a found name without its node.
      {{"a found name", "\\NODE.$DATA1.XA", 0, "$DATA1.XA"}, 0, 1},
      {{"a pattern", "\\NODE.$DATA.S*.*", 0, "$DATA.S*.*"}, 0, 1},
      {{"an illegal name", "$DATA..X", sys::err::kIllegalName, ""}, 1, 2},
  };
  for (const auto& row : cases) {
    const NameCase& c = row.c;
    SCOPED_TRACE(c.why);
    // In place, as the startup procedure and the search call it.
    char buffer[36];
    std::memcpy(buffer, c.in.data(), c.in.size());
    int16_t length = Len(c.in);
    EXPECT_EQ(sys::FILENAME_DECOMPOSE_(buffer, length, buffer, 36, &length, row.level, row.options),
              c.error);
    if (c.error == 0) {
      EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), c.out);
    } else {
      EXPECT_EQ(length, Len(c.in));
    }
  }
}

TYPED_TEST(SeamContractTest, EditMovesANameToTheLocation) {
  const struct {
    NameCase c;
    std::string piece;
  } cases[] = {
      {{"a volume and a subvolume", "$OLD.SALES.A1", 0, "$DATA2.SALES.A1"}, "$DATA2.SALES"},
      {{"the name's node dropped", "\\OLD.$OLD.X.A1", 0, "$DATA2.SALES.A1"}, "$DATA2.SALES"},
      {{"the piece's node taken", "$OLD.X.A1", 0, "\\NODE.$DATA2.SALES.A1"}, "\\NODE.$DATA2.SALES"},
      {{"a volume: the subvolume from the defaults", "$OLD.X.A1", 0, "$DATA2.USER.A1"}, "$DATA2"},
      {{"shorter", "$DATAOLD.SALESOLD.LONGNAME", 0, "$D.S.LONGNAME"}, "$D.S"},
      {{"a wild card in the name", "$OLD.X.B*", 0, "$DATA2.SALES.B*"}, "$DATA2.SALES"},
      {{"an illegal piece", "$OLD.X.A1", sys::err::kIllegalName, ""}, std::string(36, 'X')},
  };
  for (const auto& row : cases) {
    const NameCase& c = row.c;
    SCOPED_TRACE(c.why);
    char name[36];
    std::memcpy(name, c.in.data(), c.in.size());
    int16_t length = Len(c.in);
    EXPECT_EQ(sys::FILENAME_EDIT_(name, 36, &length, row.piece.data(), Len(row.piece), 1, 2),
              c.error);
    // On error the name and its length are left as they were.
    const std::string expected = c.error == 0 ? c.out : c.in;
    ASSERT_GE(length, 0);
    ASSERT_LE(length, 36);
    EXPECT_EQ(std::string(name, static_cast<size_t>(length)), expected);
  }
}

TYPED_TEST(SeamContractTest, OldFileNamesOfTheStartupMessage) {
  const NameCase cases[] = {
      {"the home terminal", "$TERM   #HOME           ", 0, "$TERM.#HOME"},
      {"the defaults, a terminal after them", "$DATA   USER    $TERM   ", 0, "$DATA.USER"},
      {"a file", "$DATA   SALES   ORDERS  ", 0, "$DATA.SALES.ORDERS"},
      {"no volume", "DATA    USER            ", sys::err::kIllegalName, ""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.why);
    int16_t words[12];
    ASSERT_EQ(c.in.size(), sizeof words);
    std::memcpy(words, c.in.data(), sizeof words);
    char out[36];
    int16_t outlen = kSentinel;
    EXPECT_EQ(sys::OLDFILENAME_TO_FILENAME_(words, out, 36, &outlen), c.error);
    if (c.error == 0) {
      EXPECT_EQ(std::string(out, static_cast<size_t>(outlen)), c.out);
    }
  }
}

// ---- What the banner asks -------------------------------------------------------

TYPED_TEST(SeamContractTest, BannerQuestions) {
  char node[16];
  int16_t nodelen = 0;
  ASSERT_EQ(sys::NODENUMBER_TO_NODENAME_(std::nullopt, node, sizeof node, &nodelen), 0);
  EXPECT_EQ(std::string(node, static_cast<size_t>(nodelen)), kDefaults.node);
  EXPECT_EQ(sys::NODENUMBER_TO_NODENAME_(std::nullopt, node, 4, &nodelen),
            sys::err::kBufferTooSmall);

  const struct {
    const char* why;
    std::vector<int16_t> attributes;
    int16_t room;
    int16_t error;
    std::vector<int16_t> values;  // on success
    int16_t error_detail;         // on error 2
  } cases[] = {
      {"version and update",
       {sys::kAttributeOsVersion, sys::kAttributeOsUpdate},
       2,
       0,
       {kOsVersion, kOsUpdate},
       kSentinel},
      {"update alone", {sys::kAttributeOsUpdate}, 2, 0, {kOsUpdate}, kSentinel},
      {"an unknown attribute",
       {sys::kAttributeOsVersion, 99},
       2,
       sys::err::kNotAllowedOnType,
       {},
       1},
      {"no room for both",
       {sys::kAttributeOsVersion, sys::kAttributeOsUpdate},
       1,
       sys::err::kBufferTooSmall,
       {},
       kSentinel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    int16_t values[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
    int16_t count = kSentinel;
    int16_t detail = kSentinel;
    EXPECT_EQ(sys::PROCESSOR_GETINFOLIST_(nullptr, std::nullopt, std::nullopt, c.attributes.data(),
                                          static_cast<int16_t>(c.attributes.size()), values, c.room,
                                          &count, &detail),
              c.error);
    EXPECT_EQ(detail, c.error_detail);
    if (c.error == 0) {
      ASSERT_EQ(count, static_cast<int16_t>(c.values.size()));
      EXPECT_EQ(std::vector<int16_t>(values, values + count), c.values);
    } else {
      EXPECT_EQ(count, kSentinel);
      EXPECT_EQ(values[0], kSentinel) << "a value written on error";
    }
  }

  char digits[8];
  EXPECT_EQ(sys::DNUMOUT(digits, 563, 10), 3);
  EXPECT_EQ(std::string(digits, 3), "563");
  EXPECT_EQ(sys::DNUMOUT(digits, 7, 10, 2), 2);
  EXPECT_EQ(std::string(digits, 2), "07");
}

}  // namespace
}  // namespace keymend::contract
