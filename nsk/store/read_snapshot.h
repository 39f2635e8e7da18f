// One SQLite read transaction shared by the catalog's reads that follow a
// page of a search: a snapshot of the node.
//
// Why: a statement run on its own opens a read transaction and ends it,
// and each such start takes and drops file locks and checks the database
// file's size: a few system calls per statement, which on a read path of
// one or two statements per file cost more than the reads themselves.
// Reads that share one transaction pay that once.
//
// The rules, which bound how old a read can be:
//   - Renew() begins a snapshot now: a search calls it for every page of
//     names, so the names and what is read of them next share it.
//   - Use() before any other read keeps the snapshot while it is younger
//     than kMaxAge and ends it otherwise; with none open, the read runs on
//     its own, on the current state. Only a page begins a snapshot, so a
//     process that is not searching always reads the current state.
//   - End() before every write, which then begins its own transaction and
//     sees the current state; and when the last search finishes.
// So a read returns the node as it was at most kMaxAge ago, and as it was
// when the last page of names was read, or later.
//
// With the catalog's WAL journal a reader holds no lock that keeps writers
// out: an open snapshot never delays another process's write. It only keeps
// a checkpoint from copying what was written after it began, until it ends.
//
// Beginning is "BEGIN" (deferred: the read lock is taken by the first
// read) and ending is "COMMIT", run directly, not through the fault hook:
// like a rollback they are bookkeeping that must not fail a caller's read.
#ifndef KEYMEND_NSK_STORE_READ_SNAPSHOT_H_
#define KEYMEND_NSK_STORE_READ_SNAPSHOT_H_

#include <sqlite3.h>

#include <chrono>
#include <cstdint>

#include "nsk/store/sql.h"

namespace nsk {

class ReadSnapshot {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kMaxAge = std::chrono::milliseconds(50);

  // Prepares the two statements on `db`. Returns the SQLite result code.
  // REQUIRES: `db` outlives this object.
  int Prepare(sqlite3* db);

  // Before a read at `now`: keeps the snapshot while younger than kMaxAge,
  // else ends it, so that the read runs on the current state. A caller that
  // has just read the clock passes what it read.
  void Use() { Use(Clock::now()); }
  void Use(Clock::time_point now);

  // Ends the open snapshot, if any, and begins a new one now.
  void Renew();

  // Ends the open snapshot, if any. REQUIRES: before any write.
  void End();

  bool open() const { return open_; }
  // When the open snapshot began: what it reads is the node as it was then
  // or later. REQUIRES: open().
  Clock::time_point started() const { return started_; }

  // Which snapshot is open: a different number for each one begun, so that
  // what was learned in one is never taken for another (absent_names.h).
  uint64_t generation() const { return generation_; }

 private:
  void Begin();

  sqlite3* db_ = nullptr;
  Statement begin_, end_;
  bool open_ = false;
  Clock::time_point started_;
  uint64_t generation_ = 0;
};

}  // namespace nsk

#endif  // KEYMEND_NSK_STORE_READ_SNAPSHOT_H_
