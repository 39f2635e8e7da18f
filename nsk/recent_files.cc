#include "nsk/recent_files.h"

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
  for (size_t looked = 0; looked < size_; ++looked) {
    const size_t at = (hint_ + looked) % size_;
    if (SameKey(rows_[at].key, key)) {
      // A search hands out names in page order, and each name is asked for
      // a few times: stay here for the next lookup.
      hint_ = at;
      return at;
    }
  }
  return size_;
}

const FileEntry* RecentFiles::Find(const FileKey& key, Clock::time_point now,
                                   Clock::duration max_age) {
  if (size_ == 0 || now - read_at_ > max_age) return nullptr;
  const size_t at = IndexOf(key);
  if (at == size_ || !rows_[at].present) return nullptr;
  return &rows_[at].entry;
}

void RecentFiles::Forget(const FileKey& key) {
  const size_t at = IndexOf(key);
  if (at != size_) rows_[at].present = false;
}

}  // namespace nsk
