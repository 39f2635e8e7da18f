#include "nsk/store/recent_files.h"

#include <algorithm>

namespace nsk {
namespace {

bool SameKey(const FileKey& a, const FileKey& b) {
  return a.file == b.file && a.subvolume == b.subvolume && a.volume == b.volume;
}

}  // namespace

void RecentFiles::StartPage(Clock::time_point when) {
  size_ = 0;
  hint_ = 0;
  read_at_ = when;
}

void RecentFiles::AddRow(FileKey** key, FileEntry** entry) {
  if (size_ == rows_.size()) rows_.emplace_back();
  Row& row = rows_[size_++];
  row.present = true;
  *key = &row.key;
  *entry = &row.entry;
}

size_t RecentFiles::IndexOf(const FileKey& key) {
  // A search hands out names in page order, and each name is asked for a
  // few times: the row of the last lookup, or the one after it, is nearly
  // always the one. Other names are looked for by halving: a page is in
  // catalog order.
  for (size_t at : {hint_, hint_ + 1}) {
    if (at < size_ && SameKey(rows_[at].key, key)) {
      hint_ = at;
      return at;
    }
  }
  // A name outside the page (a dry run asks for the new names of each
  // head file, far from the files being searched) costs two comparisons.
  if (size_ == 0 || CompareKeys(key, rows_[size_ - 1].key) > 0) return size_;
  if (const int c = CompareKeys(key, rows_[0].key); c <= 0) {
    if (c < 0) return size_;
    hint_ = 0;
    return 0;
  }
  const auto order = [](const Row& row, const FileKey& k) { return CompareKeys(row.key, k) < 0; };
  const auto end = rows_.begin() + static_cast<std::ptrdiff_t>(size_);
  const auto found = std::lower_bound(rows_.begin(), end, key, order);
  if (found == end || !SameKey(found->key, key)) return size_;
  hint_ = static_cast<size_t>(found - rows_.begin());
  return hint_;
}

const FileEntry* RecentFiles::Find(const FileKey& key, Clock::time_point now,
                                   Clock::duration max_age) {
  if (size_ == 0 || now - read_at_ > max_age) return nullptr;
  const size_t at = IndexOf(key);
  if (at == size_ || !rows_[at].present) return nullptr;
  return &rows_[at].entry;
}

const FileEntry* RecentFiles::FindByName(std::string_view name, Clock::time_point now,
                                         Clock::duration max_age) {
  if (size_ == 0 || now - read_at_ > max_age) return nullptr;
  for (size_t at : {hint_, hint_ + 1}) {
    if (at < size_ && rows_[at].entry.name == name) {
      if (!rows_[at].present) return nullptr;
      hint_ = at;
      return &rows_[at].entry;
    }
  }
  return nullptr;
}

bool RecentFiles::IsRowName(std::string_view name) const {
  for (size_t at : {hint_, hint_ + 1}) {
    if (at < size_ && rows_[at].entry.name == name) return true;
  }
  return false;
}

void RecentFiles::Forget(const FileKey& key) {
  const size_t at = IndexOf(key);
  if (at != size_) rows_[at].present = false;
}

}  // namespace nsk
