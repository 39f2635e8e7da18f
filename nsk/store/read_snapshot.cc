#include "nsk/store/read_snapshot.h"

namespace nsk {

int ReadSnapshot::Prepare(sqlite3* db) {
  db_ = db;
  const int rc = begin_.Prepare(db, "BEGIN");
  return rc != SQLITE_OK ? rc : end_.Prepare(db, "COMMIT");
}

void ReadSnapshot::Use(Clock::time_point now) {
  if (!open_) return;
  if (sqlite3_get_autocommit(db_) || now - started_ > kMaxAge) End();
}

void ReadSnapshot::Renew() {
  End();
  Begin();
}

void ReadSnapshot::Begin() {
  started_ = Clock::now();
  ++generation_;
  ScopedReset reset(begin_);
  // Only fails inside another transaction, which End() has closed; then
  // reads simply run one statement at a time, as without a snapshot.
  open_ = begin_.StepUnhooked() == SQLITE_DONE;
}

void ReadSnapshot::End() {
  if (!open_) return;
  open_ = false;
  // A failed read may have ended the transaction already.
  if (sqlite3_get_autocommit(db_)) return;
  ScopedReset reset(end_);
  if (end_.StepUnhooked() != SQLITE_DONE) {
    // Ending a read transaction does not fail in practice; if it ever did,
    // leave no transaction open for the write that comes next.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

}  // namespace nsk
