#include "nsk/store/recent_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nsk {
namespace {

using Clock = RecentFiles::Clock;
constexpr Clock::duration kAge = std::chrono::milliseconds(50);

FileKey KeyOf(const std::string& volume, const std::string& subvolume, const std::string& file) {
  return FileKey{volume, subvolume, file};
}

// A page of `keys` (in catalog order) read at `when`; each row's file code
// is its place on the page.
void Fill(RecentFiles* recent, const std::vector<FileKey>& keys, Clock::time_point when) {
  recent->StartPage(when);
  int16_t place = 0;
  for (const FileKey& k : keys) {
    FileKey* key;
    FileEntry* entry;
    recent->AddRow(&key, &entry);
    *key = k;
    entry->name = k.Name();
    entry->file_code = place++;
  }
}

const std::vector<FileKey> kPage = {
    KeyOf("$A", "S", "F1"), KeyOf("$A", "S", "F2"), KeyOf("$A", "T", "F1"),  KeyOf("$B", "S", "F1"),
    KeyOf("$B", "S", "G"),  KeyOf("$B", "SS", "A"), KeyOf("$B1", "S", "F1"),
};

TEST(RecentFilesTest, FindsEveryRowInAnyOrderAndNothingElse) {
  RecentFiles recent;
  const Clock::time_point now = Clock::now();
  Fill(&recent, kPage, now);
  // In page order, backwards, and jumping about.
  std::vector<size_t> orders[] = {{0, 1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1, 0}, {3, 0, 6, 1, 5}};
  for (const auto& order : orders) {
    for (size_t i : order) {
      const FileEntry* found = recent.Find(kPage[i], now, kAge);
      ASSERT_NE(found, nullptr) << kPage[i].Name();
      EXPECT_EQ(found->file_code, static_cast<int16_t>(i)) << kPage[i].Name();
    }
  }
  for (const FileKey& missing :
       {KeyOf("$A", "S", "F"), KeyOf("$A", "S", "F3"), KeyOf("$A", "SS", "F1"),
        KeyOf("$B", "S", "F"), KeyOf("$0", "S", "F1"), KeyOf("$C", "S", "F1"),
        KeyOf("$B", "S", "F1X")}) {
    EXPECT_EQ(recent.Find(missing, now, kAge), nullptr) << missing.Name();
  }
}

TEST(RecentFilesTest, TooOldForgottenOrReplacedPagesAnswerNothing) {
  RecentFiles recent;
  const Clock::time_point read_at = Clock::now();
  Fill(&recent, kPage, read_at);
  EXPECT_NE(recent.Find(kPage[2], read_at + kAge, kAge), nullptr);
  EXPECT_EQ(recent.Find(kPage[2], read_at + kAge + std::chrono::milliseconds(1), kAge), nullptr);

  recent.Forget(kPage[2]);
  EXPECT_EQ(recent.Find(kPage[2], read_at, kAge), nullptr);
  EXPECT_NE(recent.Find(kPage[3], read_at, kAge), nullptr) << "only that row is forgotten";

  // A shorter page after a longer one: the rows beyond it are gone, and
  // the place of the forgotten row holds a row of the new page.
  Fill(&recent, {kPage[4], kPage[5], kPage[6]}, read_at);
  EXPECT_EQ(recent.size(), 3u);
  EXPECT_NE(recent.Find(kPage[6], read_at, kAge), nullptr);
  EXPECT_EQ(recent.Find(kPage[0], read_at, kAge), nullptr);

  recent.Clear();
  EXPECT_EQ(recent.Find(kPage[5], read_at, kAge), nullptr);
}

// The name a search hands out is asked for by its bytes: found at the row
// of the last lookup or the one after it, only in the rows' own form, and
// not when the row is forgotten or the page too old.
TEST(RecentFilesTest, ANameJustHandedOutIsFoundByItsBytes) {
  RecentFiles recent;
  const Clock::time_point read_at = Clock::now();
  Fill(&recent, kPage, read_at);
  for (size_t i = 0; i < kPage.size(); ++i) {
    const std::string name = kPage[i].Name();
    EXPECT_TRUE(recent.IsRowName(name)) << name;
    const FileEntry* found = recent.FindByName(name, read_at, kAge);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->file_code, static_cast<int16_t>(i));
    // The same row again, as a program asks for a type and then a label.
    EXPECT_EQ(recent.FindByName(name, read_at, kAge), found);
  }
  const struct {
    const char* what;
    std::string name;
  } misses[] = {
      {"another case", "$b1.s.f1"},
      {"with a node part", "\\N." + kPage[6].Name()},
      {"a row far from the last lookup", kPage[0].Name()},
      {"no row at all", "$B1.S.F2"},
      {"a prefix of a row's name", "$B1.S.F"},
  };
  for (const auto& miss : misses) {
    EXPECT_FALSE(recent.IsRowName(miss.name)) << miss.what;
    EXPECT_EQ(recent.FindByName(miss.name, read_at, kAge), nullptr) << miss.what;
  }
  // By key it is found wherever it is; by name, next to that lookup.
  ASSERT_NE(recent.Find(kPage[2], read_at, kAge), nullptr);
  EXPECT_NE(recent.FindByName(kPage[3].Name(), read_at, kAge), nullptr);

  recent.Forget(kPage[3]);
  EXPECT_TRUE(recent.IsRowName(kPage[3].Name())) << "still the catalog's form of a name";
  EXPECT_EQ(recent.FindByName(kPage[3].Name(), read_at, kAge), nullptr);
  EXPECT_EQ(recent.FindByName(kPage[4].Name(), read_at + kAge + std::chrono::milliseconds(1), kAge),
            nullptr);
}

}  // namespace
}  // namespace nsk
