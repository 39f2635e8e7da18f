// The alternate-key list codec: the exact bytes of a list, a round trip,
// and what a damaged list is reported as.
#include "nsk/format/alt_key_list.h"

#include <gtest/gtest.h>

#include <string>

namespace nsk {
namespace {

std::string Words(std::initializer_list<int> words) {
  std::string out;
  for (int w : words) {
    out += static_cast<char>(w & 0xFF);
    out += static_cast<char>((w >> 8) & 0xFF);
  }
  return out;
}

AltKeyList SampleList() {
  AltKeyList list;
  list.keys.push_back({('A' << 8) | 'K', 4, 10, 1, -1, 3});
  list.files = {"$A.B.C", "\\N.$VOL.SUB.FILE"};
  return list;
}

TEST(AltKeyListTest, EncodesWordsLittleEndianThenTheNames) {
  const std::string expected =
      Words({1, ('A' << 8) | 'K', 4, 10, 1, -1, 3, 2, 6, 16}) + "$A.B.C" + "\\N.$VOL.SUB.FILE";
  EXPECT_EQ(EncodeAltKeyList(SampleList()), expected);
  EXPECT_EQ(EncodeAltKeyList(AltKeyList()), Words({0, 0}));
}

TEST(AltKeyListTest, DecodesWhatItEncodes) {
  AltKeyList decoded;
  ASSERT_EQ(DecodeAltKeyList(EncodeAltKeyList(SampleList()), &decoded), "");
  ASSERT_EQ(decoded.keys.size(), 1u);
  EXPECT_EQ(decoded.keys[0].specifier, ('A' << 8) | 'K');
  EXPECT_EQ(decoded.keys[0].null_value, -1);
  EXPECT_EQ(decoded.keys[0].attributes, 3);
  EXPECT_EQ(decoded.files, SampleList().files);

  EXPECT_EQ(DecodeAltKeyList("", &decoded), "") << "no bytes: no keys, no files";
  EXPECT_TRUE(decoded.keys.empty() && decoded.files.empty());
}

TEST(AltKeyListTest, DamageIsNamedAndWhatCameBeforeIsKept) {
  const std::string whole = EncodeAltKeyList(SampleList());
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
    size_t keys_read;
    size_t files_read;
  } cases[] = {
      {"one byte", whole.substr(0, 1), "the key count is cut off", 0, 0},
      {"negative key count", Words({-1}), "the key count is -1", 0, 0},
      {"cut in a descriptor", whole.substr(0, 8), "the list ends inside key descriptor 0 of 1", 0,
       0},
      {"no file count", whole.substr(0, 14), "the file count is missing", 1, 0},
      {"negative file count", Words({0, -2}), "the file count is -2", 0, 0},
      {"cut in the lengths", whole.substr(0, 18), "the list ends inside the name lengths", 1, 0},
      {"negative length", Words({0, 1, -5}), "a name length is -5", 0, 0},
      {"cut in a name", whole.substr(0, whole.size() - 1), "the list ends inside file name 1", 1,
       1},
      {"bytes after the names", whole + "XY", "2 bytes follow the last name", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AltKeyList list;
    EXPECT_EQ(DecodeAltKeyList(c.bytes, &list), c.message);
    EXPECT_EQ(list.keys.size(), c.keys_read);
    EXPECT_EQ(list.files.size(), c.files_read);
  }
}

TEST(AltKeyListTest, ItemsAreCutToWhatIsStored) {
  const std::string whole = EncodeAltKeyList(SampleList());
  AltKeyItems items = CutAltKeyItems(whole);
  std::string joined;
  for (std::string_view v : items.value) joined += v;
  EXPECT_EQ(joined, whole);
  EXPECT_EQ(items.value[1].size(), 12u);
  EXPECT_EQ(items.value[4], "$A.B.C\\N.$VOL.SUB.FILE");

  // A list cut inside its descriptors still reads back byte for byte.
  const std::string cut = whole.substr(0, 7);
  items = CutAltKeyItems(cut);
  joined.clear();
  for (std::string_view v : items.value) joined += v;
  EXPECT_EQ(joined, cut);

  items = CutAltKeyItems("");
  EXPECT_EQ(items.value[0], Words({0}));
  EXPECT_EQ(items.value[2], Words({0}));
}

}  // namespace
}  // namespace nsk
