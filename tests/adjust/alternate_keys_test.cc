// ADJUSTALTERNATEKEYFILES over the fake platform: what it reads, what it
// writes back (byte for byte), and what it answers.
#include "adjust/alternate_keys.h"

#include <cstdio>
#include <cstring>

#include "tests/support/program_test.h"

using keymend::testing::MakeAltKeyList;
using keymend::testing::SampleAltKey;

namespace keymend {
namespace {

using ::keymend::testing::ProgramTest;

// Every test adjusts this one head file; its 18 bytes show up as length=18 in the recorded calls.
constexpr char kHead[] = "$DATA.SALES.ORDERS";

// Builds a label list with the given number of keys: key k gets the specifier 'A' followed by the
// digit k, the offset 10 * k and key-file number k modulo the number of names, or 0 when there are
// no names. For example, 2 keys over 3 names get key-file numbers 0 and 1.
std::vector<uint8_t> ListOf(const std::vector<std::string>& names, int keys = 1) {
  std::vector<nsk::AltKey> descriptors;
  for (int k = 0; k < keys; ++k) {
    nsk::AltKey d = SampleAltKey();
    d.specifier = static_cast<int16_t>(('A' << 8) | ('0' + k));
    d.offset = static_cast<int16_t>(10 * k);
    d.file_number = static_cast<int16_t>(k % (names.empty() ? 1 : names.size()));
    descriptors.push_back(d);
  }
  return MakeAltKeyList(descriptors, names);
}

class AdjustTest : public ProgramTest {
 public:
  // Gives the head file the given type, a key-sequenced file by default, and a label built by
  // ListOf.
  void HeadFile(const std::vector<std::string>& names, int16_t type = 3, int keys = 1) {
    fake.files[kHead] = {type, 0, ListOf(names, keys)};
  }
  // Stores label bytes as given, so damaged or oversized lists can be read back exactly.
  void RawHeadFile(std::vector<uint8_t> bytes) { fake.files[kHead] = {3, 0, std::move(bytes)}; }

  // A locationlen of -1 stands for strlen(location), and a null location is passed with length 0.
  // An empty listonly leaves that parameter out, and -1 asks for a dry run. status is reset to 99
  // first so a test can tell when the call left it unwritten.
  int16_t Adjust(const char* location, int16_t locationlen = -1,
                 std::optional<int16_t> listonly = std::nullopt) {
    if (location != nullptr && locationlen < 0) {
      locationlen = static_cast<int16_t>(std::strlen(location));
    }
    status = 99;
    return ADJUSTALTERNATEKEYFILES(kHead, static_cast<int16_t>(std::strlen(kHead)), location,
                                   location ? locationlen : 0, &status, listonly, &changes);
  }

  int16_t status = 99;
  AltFileNameChanges changes{};
};

// One rename case: the head file's recorded names, the location to move them to, and the names
// expected to be written back.
struct RenameCase {
  const char* label;
  std::vector<std::string> names;
  const char* location;               // nullptr: none given
  std::vector<std::string> expected;  // empty: the label is not written
};

// In these cases a location that gives only a volume takes its subvolume, USER, from the process.
// A node part missing from the location is dropped from the name, and a node part the location
// gives is added. A file id is kept whatever the length of the location.
const RenameCase kRenameCases[] = {
    {"already right", {"$DATA2.SALES.A1", "$DATA2.SALES.A2"}, "$DATA2.SALES", {}},
    {"one of three elsewhere",
     {"$DATA2.SALES.A1", "$OLD.SALES.A2", "$DATA2.SALES.A3"},
     "$DATA2.SALES",
     {"$DATA2.SALES.A1", "$DATA2.SALES.A2", "$DATA2.SALES.A3"}},
    {"longer location", {"$D.S.A1"}, "$DATA2.SALESNEW", {"$DATA2.SALESNEW.A1"}},
    {"shorter location", {"$DATAOLD.SALESOLD.LONGNAME"}, "$D.S", {"$D.S.LONGNAME"}},
    {"no location: the head file's own", {"$OLD.X.A1"}, nullptr, {"$DATA.SALES.A1"}},
    {"own location already right", {"$DATA.SALES.A1"}, nullptr, {}},
    {"volume only: subvolume from the process", {"$OLD.X.A1"}, "$DATA2", {"$DATA2.USER.A1"}},
    {"node part dropped", {"\\OLD.$OLD.X.A1"}, "$DATA2.SALES", {"$DATA2.SALES.A1"}},
    {"node part given", {"$OLD.X.A1"}, "\\NODE.$DATA2.SALES", {"\\NODE.$DATA2.SALES.A1"}},
};

// Each case uses two keys so the descriptors are written back too. status is 1 after a write and 0
// when every name was already in place, in which case FILE_ALTERLIST_ is not called.
TEST_F(AdjustTest, RenamesEveryNameToTheLocation) {
  for (const RenameCase& c : kRenameCases) {
    SCOPED_TRACE(c.label);
    fake.alterlist_values.clear();
    HeadFile(c.names, 3, 2);
    EXPECT_EQ(Adjust(c.location), 0);
    if (c.expected.empty()) {
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(fake.alterlist_values.empty());
    } else {
      EXPECT_EQ(status, 1);
      ASSERT_EQ(fake.alterlist_values.size(), 1u);
      // Descriptors and counts exactly as read; only lengths and names new.
      EXPECT_EQ(fake.alterlist_values[0], ListOf(c.expected, 2));
    }
  }
}

// A length of 0 wins over the location's bytes, so the head file's own $DATA.SALES is used.
TEST_F(AdjustTest, LocationLengthZeroMeansTheHeadFilesOwn) {
  HeadFile({"$OLD.X.A1"});
  EXPECT_EQ(Adjust("$ELSE.WHERE", 0), 0);
  ASSERT_EQ(fake.alterlist_values.size(), 1u);
  EXPECT_EQ(fake.alterlist_values[0], ListOf({"$DATA.SALES.A1"}));
}

// One adjustment makes four calls in this order. It reads the head file's type, then items 100 to
// 104 into a buffer of 10000 bytes. It edits each name at level 1 with options 2
// (name_options::kRemovePrefix), in buffers of 36 (sys::kFileNameBytes). Last it writes the same
// five items.
TEST_F(AdjustTest, MakesExactlyTheCallsOfOneAdjustment) {
  HeadFile({"$OLD.SALES.A1"});
  ASSERT_EQ(Adjust("$DATA2.SALES"), 0);
  const std::vector<uint8_t> expected = ListOf({"$DATA2.SALES.A1"});
  const std::string values(expected.begin(), expected.end());
  std::string shown;
  // The values appear in the expected call the way the fake records them: printable bytes as they
  // are, and quotes, backslashes and every other byte as \xHH.
  for (unsigned char c : values) {
    static const char kHex[] = "0123456789ABCDEF";
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 15];
    }
  }
  const std::vector<std::string> calls = {
      "FILE_GETINFOBYNAME_(filename=\"$DATA.SALES.ORDERS\", length=18, typeinfo)",
      "FILE_GETINFOLISTBYNAME_(filename=\"$DATA.SALES.ORDERS\", length=18, "
      "itemlist={100,101,102,103,104}, numberitems=5, result, result_max=10000, result_length, "
      "error_item)",
      "FILENAME_EDIT_(filename=\"$OLD.SALES.A1\", maxlen=36, filename_length, "
      "piece=\"$DATA2.SALES\", piece_length=12, level=1, options=2)",
      "FILE_ALTERLIST_(filename=\"$DATA.SALES.ORDERS\", length=18, "
      "itemlist={100,101,102,103,104}, numberitems=5, values=\"" +
          shown + "\", valueslen=" + std::to_string(values.size()) + ", error_item)",
  };
  EXPECT_EQ(fake.calls, calls);
}

// Without a location the piece comes from the head file's own name: FILENAME_DECOMPOSE_ at level 1
// with options 2 (name_options::kIncludePrefix).
TEST_F(AdjustTest, WithoutLocationDecomposesTheHeadFileName) {
  HeadFile({"$OLD.SALES.A1"});
  ASSERT_EQ(Adjust(nullptr), 0);
  const std::vector<std::string> decompose = fake.CallsTo("FILENAME_DECOMPOSE_");
  ASSERT_EQ(decompose.size(), 1u);
  EXPECT_EQ(decompose[0],
            "FILENAME_DECOMPOSE_(filename=\"$DATA.SALES.ORDERS\", length=18, piece, maxlen=36, "
            "piece_length, level=1, options=2)");
}

// A 40-byte location is cut to its first 36 bytes, the room for one name.
TEST_F(AdjustTest, OnlyTheFirst36BytesOfALocationFormThePiece) {
  HeadFile({"$OLD.SALES.A1"});
  const std::string location(40, 'X');
  Adjust(location.c_str());
  const std::vector<std::string> edits = fake.CallsTo("FILENAME_EDIT_");
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_NE(edits[0].find("piece=\"" + std::string(36, 'X') + "\", piece_length=36"),
            std::string::npos)
      << edits[0];
  // An unusable piece leaves every name as it was: nothing is written.
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(fake.alterlist_values.empty());
}

struct OutcomeCase {
  const char* label;
  std::function<void(AdjustTest&)> arrange;
  int16_t result;
  int16_t status;
  bool writes;
};

// status is -1 when the file is no head file: type 0, not found, or no keys. It is 0 when no name
// changed or the read failed, and 1 once a list was written. Numbers below 10 only warn, so a read
// warning of 2 still leads to a write and a write warning of 2 returns 0. A write error of 48 is
// returned, although status already says 1.
TEST_F(AdjustTest, FailureTable) {
  const OutcomeCase cases[] = {
      {"file type 0", [](AdjustTest& t) { t.HeadFile({"$OLD.S.A"}, 0); }, 0, -1, false},
      {"no such file", [](AdjustTest&) {}, 11, -1, false},
      {"getinfo error",
       [](AdjustTest& t) {
         t.HeadFile({"$OLD.S.A"});
         t.fake.ScriptResult("FILE_GETINFOBYNAME_", 13);
       },
       13, -1, false},
      {"no alternate keys (N = 0)",
       [](AdjustTest& t) {
         t.fake.files[kHead] = {3, 0, MakeAltKeyList({}, {})};
       },
       0, -1, false},
      {"no alternate-key files (M = 0)", [](AdjustTest& t) { t.HeadFile({}); }, 0, 0, false},
      // A label stored without the items reads as N = 0 and M = 0.
      {"no items stored", [](AdjustTest& t) { t.RawHeadFile({}); }, 0, -1, false},
      {"read error 45",
       [](AdjustTest& t) {
         t.HeadFile({"$OLD.S.A"});
         t.fake.ScriptResult("FILE_GETINFOLISTBYNAME_", 45);
       },
       45, 0, false},
      {"read warning 2 goes on",
       [](AdjustTest& t) {
         t.HeadFile({"$OLD.S.A"});
         t.fake.ScriptResult("FILE_GETINFOLISTBYNAME_", 2);
       },
       0, 1, true},
      {"write error 0",
       [](AdjustTest& t) {
         t.HeadFile({"$OLD.S.A"});
         t.fake.ScriptResult("FILE_ALTERLIST_", 0);
       },
       0, 1, true},
      {"write warning 2",
       [](AdjustTest& t) {
         t.HeadFile({"$OLD.S.A"});
         t.fake.ScriptResult("FILE_ALTERLIST_", 2);
       },
       0, 1, true},
      {"write error 48",
       [](AdjustTest& t) {
         t.HeadFile({"$OLD.S.A"});
         t.fake.ScriptResult("FILE_ALTERLIST_", 48);
       },
       48, 1, true},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Clearing the files first lets the "no such file" case find nothing, and no case sees a file
    // another case made.
    fake.files.clear();
    fake.alterlist_values.clear();
    c.arrange(*this);
    EXPECT_EQ(Adjust("$DATA2.SALES"), c.result);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(fake.alterlist_values.size(), c.writes ? 1u : 0u);
  }
}

// For a type 0 file the first call is the only call.
TEST_F(AdjustTest, FileTypeZeroMakesNoFurtherCalls) {
  HeadFile({"$OLD.S.A"}, 0);
  Adjust("$DATA2.SALES");
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.CallsTo("FILE_GETINFOBYNAME_").size(), 1u);
}

// When the head file's name cannot be decomposed its error 13 is returned before status is
// written, so status keeps the 99 set by Adjust.
TEST_F(AdjustTest, DecomposeErrorLeavesStatusUnwritten) {
  HeadFile({"$OLD.S.A"});
  fake.ScriptResult("FILENAME_DECOMPOSE_", 13);
  EXPECT_EQ(Adjust(nullptr), 13);
  EXPECT_EQ(status, 99);
  EXPECT_TRUE(fake.alterlist_values.empty());
}

// Lists whose counts and lengths do not fit are refused without a write and
// without a read outside the buffers (the sanitizer build checks the
// latter).
TEST_F(AdjustTest, DamagedListsAreRefused) {
  // Packs 16-bit words in host byte order; in these word lists the first word is N and the eighth
  // is M.
  auto words = [](std::vector<int16_t> w) {
    std::vector<uint8_t> out(w.size() * 2);
    std::memcpy(out.data(), w.data(), out.size());
    return out;
  };
  // 257 names, one more than the 256 a list is accepted with.
  std::vector<std::string> many(257, "$OLD.S.A");
  std::vector<uint8_t> good = ListOf({"$OLD.SALES.A1", "$OLD.SALES.A2"});
  struct Damage {
    const char* label;
    std::vector<uint8_t> bytes;
  };
  std::vector<Damage> damages = {
      {"more than 256 names", ListOf(many)},
      {"a name longer than 36 bytes", ListOf({"$OLD.SALES." + std::string(30, 'A')})},
      {"negative N", words({-1, 0})},
      {"N beyond the list", words({50, 0, 0})},
      {"M beyond the list", words({1, 0, 0, 0, 0, 0, 0, 9, 5})},
      {"negative M", words({1, 0, 0, 0, 0, 0, 0, -3})},
      {"negative name length", words({1, 0, 0, 0, 0, 0, 0, 1, -4})},
      {"one byte", {1}},
      {"bytes after M without names", words({1, 0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7, 7, 7, 7, 7})},
  };
  // Bytes after the last name: writing the list back would drop them.
  for (const std::string tail : {"J", "JUNK"}) {
    std::vector<uint8_t> longer = good;
    longer.insert(longer.end(), tail.begin(), tail.end());
    damages.push_back({"bytes after the names", longer});
  }
  // Every truncation of a good list that cuts into its names.
  for (size_t cut = good.size() - 1; cut > 2; --cut) {
    damages.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + cut)});
  }
  // Each damaged list is answered with 59 (err::kFileBad) and status 0, and nothing is written.
  for (const Damage& d : damages) {
    SCOPED_TRACE(std::string(d.label) + " (" + std::to_string(d.bytes.size()) + " bytes)");
    fake.alterlist_values.clear();
    RawHeadFile(d.bytes);
    EXPECT_EQ(Adjust("$DATA2.SALES"), sys::err::kFileBad);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fake.alterlist_values.empty());
  }
}

// status 2 marks a dry run that found names to move; changes holds only the names that move, here
// A2, with its old and its new name.
TEST_F(AdjustTest, ListOnlyPlansButNeverWrites) {
  HeadFile({"$DATA2.SALES.A1", "$OLD.SALES.A2"});
  EXPECT_EQ(Adjust("$DATA2.SALES", -1, -1), 0);
  EXPECT_EQ(status, 2);
  EXPECT_TRUE(fake.CallsTo("FILE_ALTERLIST_").empty());
  ASSERT_EQ(changes.count, 1);
  EXPECT_EQ(std::string(changes.change[0].oldname, changes.change[0].oldlen), "$OLD.SALES.A2");
  EXPECT_EQ(std::string(changes.change[0].newname, changes.change[0].newlen), "$DATA2.SALES.A2");

  // When nothing would move, the dry run reports status 0 and an empty change list.
  HeadFile({"$DATA2.SALES.A1"});
  EXPECT_EQ(Adjust("$DATA2.SALES", -1, -1), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(changes.count, 0);
}

// 533 keys and 100 names, the most a label holds: moved to a location that
// makes every name 34 bytes long, the list is exactly the 10000 bytes a
// label is read into; one byte more a name and it would outgrow them.
TEST_F(AdjustTest, AListThatWouldOutgrowTheReadBufferIsNeverWritten) {
  // Each name, such as $A.B.F0000000, has the 8-character file id F followed by seven digits.
  std::vector<std::string> names;
  for (int i = 0; i < sys::kMaxAltKeyFilesInLabel; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "$A.B.F%07d", i);
    names.push_back(name);
  }
  const std::vector<uint8_t> original = ListOf(names, 533);
  // The real run and the dry run must both refuse with 563 (err::kBufferTooSmall), leave status 0
  // and leave the label as it was.
  for (std::optional<int16_t> listonly : {std::optional<int16_t>(), std::optional<int16_t>(-1)}) {
    SCOPED_TRACE(listonly ? "LISTONLY" : "real run");
    RawHeadFile(original);
    fake.calls.clear();
    // This 26-byte location with a dot and an 8-character file id gives names of 35 bytes.
    EXPECT_EQ(Adjust("\\ABCDEFG.$ABCDEFG.ABCDEFGH", -1, listonly), sys::err::kBufferTooSmall);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fake.CallsTo("FILE_ALTERLIST_").empty());
    EXPECT_EQ(fake.files[kHead].altlist, original);
  }
  // One byte shorter, 34-byte names, the list just fits: it is written with status 1 and is
  // exactly 10000 bytes long.
  EXPECT_EQ(Adjust("\\ABCDEFG.$ABCDEFG.ABCDEFG"), 0);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(fake.files[kHead].altlist.size(), 10000u);
}

// The dry run asks through the seam what the write would answer: each name
// of the rebuilt list, then a write-only open of the head file, closed at
// once, then each new name's file.
TEST_F(AdjustTest, ListOnlyAsksWithoutWriting) {
  // The first three calls, read type, read list and edit, are skipped so only the dry run's checks
  // are compared. Each rebuilt name is checked with FILENAME_RESOLVE_ and FILENAME_DECOMPOSE_,
  // options 1 (name_options::kIncludeSuffix). The head file is opened write-only (access 2) and
  // closed. Then the new name's file is looked up, found here, so its mark is kNone.
  HeadFile({"$OLD.SALES.A1"});
  fake.files["$DATA2.SALES.A1"] = {};
  ASSERT_EQ(Adjust("$DATA2.SALES", -1, -1), 0);
  const std::vector<std::string> calls(fake.calls.begin() + 3, fake.calls.end());
  const std::vector<std::string> expected = {
      "FILENAME_RESOLVE_(partialname=\"$DATA2.SALES.A1\", length=15, fullname, maxlen=36, "
      "fullname_length)",
      "FILENAME_DECOMPOSE_(filename=\"$DATA2.SALES.A1\", length=15, piece, maxlen=36, "
      "piece_length, level=1, options=1)",
      "FILE_OPEN_(filename=\"$DATA.SALES.ORDERS\", length=18, filenum, access=2)",
      "FILE_CLOSE_(filenum=2)",
      "FILE_GETINFOBYNAME_(filename=\"$DATA2.SALES.A1\", length=15, typeinfo)",
  };
  EXPECT_EQ(calls, expected);
  ASSERT_EQ(changes.count, 1);
  EXPECT_EQ(changes.change[0].lookup, NewNameLookup::kNone);
}

// The write-only open is refused with 48, so there is no close and no write; the real run is then
// refused with the same 48.
TEST_F(AdjustTest, ListOnlyForeseesAHeadFileThatMayNotBeWritten) {
  HeadFile({"$OLD.SALES.A1"});
  fake.read_only.insert(kHead);
  EXPECT_EQ(Adjust("$DATA2.SALES", -1, -1), 48);
  EXPECT_TRUE(fake.CallsTo("FILE_CLOSE_").empty());
  EXPECT_TRUE(fake.CallsTo("FILE_ALTERLIST_").empty());
  // and the write meets the same refusal
  EXPECT_EQ(Adjust("$DATA2.SALES"), 48);
}

// The dry run says of each new name what the look-up said of its file.
TEST_F(AdjustTest, ListOnlyMarksNewNamesOfNoFileAndOfAnotherNode) {
  // With the location \NODE the name is taken as this node, so a missing file is still marked. A
  // file on \FAR is marked kAnotherNode even when it exists.
  const struct {
    const char* location;
    bool file_there;  // $DATA2.SALES.A2 exists
    NewNameLookup second;
  } cases[] = {
      {"$DATA2.SALES", true, NewNameLookup::kNone},
      {"$DATA2.SALES", false, NewNameLookup::kNoSuchFile},
      {"\\NODE.$DATA2.SALES", false, NewNameLookup::kNoSuchFile},  // this node, by name
      {"\\FAR.$DATA2.SALES", true, NewNameLookup::kAnotherNode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.location) + (c.file_there ? " with the file" : ""));
    fake.files.clear();
    fake.calls.clear();
    HeadFile({"$OLD.SALES.A1", "$OLD.SALES.A2"});
    if (c.file_there) fake.files["$DATA2.SALES.A2"] = {};
    ASSERT_EQ(Adjust(c.location, -1, -1), 0);
    ASSERT_EQ(changes.count, 2);
    EXPECT_EQ(changes.change[1].lookup, c.second);
    // Only the changed names are looked up, after the head file.
    EXPECT_EQ(fake.CallsTo("FILE_GETINFOBYNAME_").size(), 3u);
  }
  // A real run looks up no new name, so every change keeps kNone.
  HeadFile({"$OLD.SALES.A1"});
  ASSERT_EQ(Adjust("$DATA2.SALES"), 0);  // a real run looks nothing up
  EXPECT_EQ(changes.change[0].lookup, NewNameLookup::kNone);
}

// The label write takes at most sys::kMaxAltKeyFilesInLabel names, and key
// descriptors whose key-file numbers lie from 0 to one below that; the dry
// run foresees its 21.
TEST_F(AdjustTest, ListOnlyForeseesTheLimitsOfALabel) {
  // Names $OLD.SALES.F0, F1 and so on; key_in gives a sample key a chosen key-file number.
  auto names = [](int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back("$OLD.SALES.F" + std::to_string(i));
    return out;
  };
  auto key_in = [](int16_t file_number) {
    nsk::AltKey key = SampleAltKey();
    key.file_number = file_number;
    return key;
  };
  // 100 files and key-file number 99 are accepted; 101 files, or a key-file number of 100 or -1,
  // is foreseen as 21 (err::kIllegalCount). status is 2 in each case because A1 still moves.
  const struct {
    const char* label;
    std::vector<nsk::AltKey> keys;
    std::vector<std::string> files;
    int16_t foreseen;
  } cases[] = {
      {"100 files", {key_in(0)}, names(100), 0},
      {"101 files", {key_in(0)}, names(101), sys::err::kIllegalCount},
      {"key-file number 99", {key_in(99)}, names(100), 0},
      {"key-file number 100", {key_in(0), key_in(100)}, names(2), sys::err::kIllegalCount},
      {"key-file number -1", {key_in(-1), key_in(0)}, names(2), sys::err::kIllegalCount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RawHeadFile(MakeAltKeyList(c.keys, c.files));
    EXPECT_EQ(Adjust("$DATA2.SALES", -1, -1), c.foreseen);
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(fake.CallsTo("FILE_ALTERLIST_").empty());
  }
}

// For each recorded name beside one that moves, the dry run's answer must
// be the one the platform's label write gives the list the real run builds.
TEST_F(AdjustTest, ListOnlyForeseesEveryNameTheWriteRefuses) {
  // Each case puts the name beside a name that moves. The dry run and the real run must give the
  // same answer, and so must nsk::CheckAltKeyListForWrite on the list the real run built. The real
  // run still calls FILE_ALTERLIST_ when the platform refuses the list.
  const struct {
    const char* label;
    std::string name;
    int16_t refused;
  } cases[] = {
      {"a name that moves", "$OLD.X.B1", 0},
      {"a name already in place", "$DATA2.SALES.B1", 0},
      {"lower case", "$old.x.b1", 0},
      {"on another node", "\\FAR.$DATA2.SALES.B1", 0},
      {"35 bytes", "\\NODEABC.$VOLUMEA.SUBVOLAA.FILEIDAB", 0},
      {"a wild card", "$OLD.X.B*", 21},
      {"a device", "$TERM.#HOME", 21},
      {"no file id", "$OLD.X", 21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    HeadFile({"$OLD.SALES.A1", c.name});
    fake.alterlist_values.clear();
    EXPECT_EQ(Adjust("$DATA2.SALES", -1, -1), c.refused);
    EXPECT_EQ(Adjust("$DATA2.SALES"), c.refused);
    ASSERT_EQ(fake.alterlist_values.size(), 1u);
    const std::vector<uint8_t>& built = fake.alterlist_values[0];
    int16_t item = 0;
    EXPECT_EQ(nsk::CheckAltKeyListForWrite(std::string(built.begin(), built.end()), &item),
              c.refused);
  }
}

// A recorded name that FILENAME_EDIT_ refuses cannot be moved: the head file
// is reported with the call's error, real run and dry run alike, and its
// label is left as it is, the other names included.
TEST_F(AdjustTest, ANameTheEditRefusesIsAnErrorAndNothingIsWritten) {
  // Each name here makes FILENAME_EDIT_ fail with 13 (err::kIllegalName). Both runs return that
  // error, leave status 0 and write nothing.
  const struct {
    const char* label;
    std::string name;
  } cases[] = {
      {"empty", ""},
      {"a file id that starts with a digit", "$OLD.SALES.1BAD"},
      {"a file id of 9 characters", "$OLD.SALES.ABCDEFGHI"},
      {"a control byte", std::string("$OLD.SALES.A\x01B")},
      {"36 bytes", "$OLD.X.B" + std::string(28, '1')},
      {"an illegal character", "$OLD.X.B_1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // With and without a movable name before the refused one: a name that moves first does not
    // cause a write of the others.
    for (const bool moved_first : {true, false}) {
      HeadFile(moved_first ? std::vector<std::string>{"$OLD.SALES.A1", c.name}
                           : std::vector<std::string>{c.name});
      fake.alterlist_values.clear();
      EXPECT_EQ(Adjust("$DATA2.SALES", -1, -1), sys::err::kIllegalName);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(Adjust("$DATA2.SALES"), sys::err::kIllegalName);
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(fake.alterlist_values.empty());
    }
  }
}

}  // namespace
}  // namespace keymend
