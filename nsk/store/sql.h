// A thin layer over SQLite for the catalog: statements prepared once and
// reused, every step asking the fault hook first, write transactions, and
// every failure turned into an nsk::Error in one place.
//
// A statement is reset when its ScopedReset goes out of scope, so a SELECT
// never keeps its read transaction past the call that ran it. A statement
// that was neither bound nor stepped since it was last reset is not reset
// again: a lookup answered without its statement costs no reset.
#ifndef KEYMEND_NSK_STORE_SQL_H_
#define KEYMEND_NSK_STORE_SQL_H_

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "nsk/store/fault.h"
#include "nsk/store/host_errors.h"

namespace nsk {

class Statement {
 public:
  Statement() = default;
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Prepares `sql` on `db` for repeated use. Returns the SQLite result code.
  int Prepare(sqlite3* db, const char* sql);

  // Binds parameter `index` (1-based). Text and blobs are copied.
  void Bind(int index, std::string_view text);
  void BindBlob(int index, std::string_view bytes);
  void Bind(int index, int64_t value);
  // Binds without copying. REQUIRES: the bytes stay as they are until the
  // statement is reset.
  void BindView(int index, std::string_view text);

  // One step, after asking the fault hook with `op`: SQLITE_ROW,
  // SQLITE_DONE or an error code.
  int Step(StoreOp op);
  // One step that is never a fault site: bookkeeping and cleanup.
  int StepUnhooked();

  // Columns of the current row.
  std::string Text(int column) const;
  std::string Blob(int column) const;
  // The text into *out, whose storage is reused.
  void TextInto(int column, std::string* out) const;
  // The blob into *out, whose storage is reused.
  void BlobInto(int column, std::string* out) const;
  // The text or blob of `column` where SQLite holds it, valid until the
  // next Step or Reset: empty for NULL. REQUIRES: the connection was
  // opened with SQLITE_OPEN_NOMUTEX (sql.cc says why).
  std::string_view TextView(int column) const;
  std::string_view BlobView(int column) const;
  int64_t Int(int column) const;
  bool IsNull(int column) const;

  // Back to the start with its bindings cleared.
  void Reset();

  bool prepared() const { return stmt_ != nullptr; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  bool used_ = false;  // bound or stepped since the last reset
};

// Resets a statement when the scope ends, whatever path leaves it.
class ScopedReset {
 public:
  explicit ScopedReset(Statement& statement) : statement_(statement) {}
  ~ScopedReset() { statement_.Reset(); }
  ScopedReset(const ScopedReset&) = delete;
  ScopedReset& operator=(const ScopedReset&) = delete;

 private:
  Statement& statement_;
};

// A write transaction: BEGIN IMMEDIATE ... COMMIT, rolled back when it
// goes out of scope uncommitted, so that any error leaves the catalog as
// it was. IMMEDIATE takes the write lock before anything is read, so the
// transaction never has to upgrade a read lock (the source of SQLITE_BUSY
// deadlocks between two writers).
//
//   Transaction t(statements);
//   if (int rc = t.Begin()) return ...;   // the error of BEGIN
//   ... the transaction's reads and writes ...
//   if (int rc = t.Commit()) return ...;  // rolled back as `t` goes
class Transaction {
 public:
  // The three statements every transaction of one connection runs.
  struct Statements {
    // Prepares them on `db`. Returns the SQLite result code.
    int Prepare(sqlite3* db);

    Statement begin, commit, rollback;
  };

  // REQUIRES: `statements` are prepared and outlive this object.
  explicit Transaction(Statements& statements) : statements_(statements) {}
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // BEGIN IMMEDIATE, a write to the fault hook. SQLITE_OK, or the error
  // code with no transaction open.
  int Begin();

  // COMMIT, a commit to the fault hook. SQLITE_OK, or the error code with
  // the transaction still open, to be rolled back.
  int Commit();

 private:
  Statements& statements_;
  bool open_ = false;
};

// The Error for SQLite result `code` from `db` while doing `what` in
// `context`: the mapped Guardian number (host_errors.h), and "what:
// SQLite's message" for people.
Error SqlError(sqlite3* db, int code, std::string_view what,
               SqliteContext context = SqliteContext::kAny);

}  // namespace nsk

#endif  // KEYMEND_NSK_STORE_SQL_H_
