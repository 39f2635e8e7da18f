// The files of the last page of names a search read, with everything the
// catalog stores of them, kept for the calls that follow each name.
//
// A program that searches calls, for each name it is handed, for the
// file's type, its label, perhaps an open: without this, each of them is a
// statement of its own that finds again the row the page has just passed.
// The page's statement reads the whole rows instead, and the lookups that
// follow are answered from here while the page is no older than
// ReadSnapshot::kMaxAge (nsk/store/read_snapshot.h): what they return is the
// node as the page found it, never older than that bound.
//
// This process's own writes keep it true: a file whose label it writes,
// or that it purges or creates, is forgotten here (and read again when
// asked for). Another process's write is seen when the page is read again
// or has grown too old; a write by this process never relies on what is
// kept here (it reads the file again inside its own transaction).
//
// The rows are in catalog order, as the page's statement read them (the
// caller adds them so). Lookups in that order cost one comparison each,
// others a binary search. The
// rows keep their strings' storage from page to page, so a search over a
// large node allocates nothing here once the first pages are read.
#ifndef KEYMEND_NSK_STORE_RECENT_FILES_H_
#define KEYMEND_NSK_STORE_RECENT_FILES_H_

#include <chrono>
#include <cstddef>
#include <string_view>
#include <vector>

#include "nsk/store/catalog.h"

namespace nsk {

class RecentFiles {
 public:
  using Clock = std::chrono::steady_clock;

  // Forgets the page before and starts one read at `when`.
  void StartPage(Clock::time_point when);

  // Room for the next row of the page, to be filled by the caller: *key and
  // *entry keep what the row before had in them. REQUIRES: rows are added
  // in ascending order of volume, subvolume and file id.
  void AddRow(FileKey** key, FileEntry** entry);

  // The file `key` as the page read it, or nullptr when the page does not
  // hold it or is older than `max_age` at `now`.
  const FileEntry* Find(const FileKey& key, Clock::time_point now, Clock::duration max_age);

  // The same for a name in the form the page's rows are named in
  // (VOLUME.SUBVOLUME.FILEID, upper case, no node part), looked for only in
  // the row of the last lookup and the one after it: the name a search has
  // just handed out, asked for again without being taken apart. nullptr
  // when it is not there; the caller then asks by key.
  const FileEntry* FindByName(std::string_view name, Clock::time_point now,
                              Clock::duration max_age);
  // Whether `name` is, byte for byte, the name of one of those two rows:
  // then it is already a full file name in the catalog's own form, however
  // old the page.
  bool IsRowName(std::string_view name) const;
  // `key` is no longer known as the page found it: this process wrote its
  // label, purged or created it.
  void Forget(const FileKey& key);

  // Forgets the whole page.
  void Clear() { size_ = 0; }

  size_t size() const { return size_; }

 private:
  struct Row {
    FileKey key;
    FileEntry entry;
    bool present = true;
  };
  // The index of `key` among the rows, or size_ when none holds it.
  size_t IndexOf(const FileKey& key);

  std::vector<Row> rows_;  // the first size_ are this page's
  size_t size_ = 0;
  size_t hint_ = 0;  // where the next lookup is likely to find its row
  Clock::time_point read_at_;
};

}  // namespace nsk

#endif  // KEYMEND_NSK_STORE_RECENT_FILES_H_
