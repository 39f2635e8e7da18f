#include "nsk/store/absent_names.h"

#include <gtest/gtest.h>

#include <string>

namespace nsk {
namespace {

FileKey K(const std::string& volume, const std::string& subvolume, const std::string& file) {
  return FileKey{volume, subvolume, file};
}

// Stretches learned in a few places stay known side by side, each only
// for its own snapshot, and the oldest gives way once kStretches are kept.
TEST(AbsentNamesTest, StretchesInSeveralPlacesEachForItsSnapshot) {
  AbsentNames absent;
  const FileKey after_old = K("$V1", "A", "F");
  absent.Learn(7, K("$OLD", "K", "F0001"), &after_old);   // nothing up to $V1.A.F
  const FileKey after_v1 = K("$V1", "S2", "A");
  absent.Learn(7, K("$V1", "KEYS", "F0001"), &after_v1);  // nothing up to $V1.S2.A
  absent.Learn(7, K("$V9", "S", "X"), nullptr);           // nothing after $V9.S.X
  const struct {
    FileKey key;
    uint64_t generation;
    bool held;
  } cases[] = {
      {K("$OLD", "K", "F0001"), 7, true},  {K("$OLD", "K", "F0250"), 7, true},
      {K("$OLD", "K", "F0000"), 7, false}, {K("$V1", "A", "F"), 7, false},
      {K("$V1", "A", "E9"), 7, true},      {K("$V1", "KEYS", "F0002"), 7, true},
      {K("$V1", "S2", "A"), 7, false},     {K("$V1", "KEYS", "F0000"), 7, false},
      {K("$V9", "S", "Y"), 7, true},       {K("$W", "A", "A"), 7, true},
      {K("$V9", "S", "W"), 7, false},      {K("$OLD", "K", "F0002"), 8, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(absent.Holds(c.generation, c.key), c.held) << c.key.Name() << " in " << c.generation;
  }
  // The oldest learned gives way to the newest.
  for (int i = 0; i < AbsentNames::kStretches - 2; ++i) {
    absent.Learn(7, K("$X", "S" + std::to_string(i), "A"), nullptr);
  }
  EXPECT_TRUE(absent.Holds(7, K("$V1", "KEYS", "F0002")));
  EXPECT_FALSE(absent.Holds(7, K("$OLD", "K", "F0002")));
}

}  // namespace
}  // namespace nsk
