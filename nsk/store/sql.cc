#include "nsk/store/sql.h"

namespace nsk {

Statement::~Statement() { sqlite3_finalize(stmt_); }

int Statement::Prepare(sqlite3* db, const char* sql) {
  sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  used_ = false;
  return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
}

void Statement::Bind(int index, std::string_view text) {
  used_ = true;
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void Statement::BindBlob(int index, std::string_view bytes) {
  // A zero-length blob must still be a blob, not NULL.
  static const char kEmpty = 0;
  used_ = true;
  sqlite3_bind_blob(stmt_, index, bytes.empty() ? &kEmpty : bytes.data(),
                    static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

void Statement::BindView(int index, std::string_view text) {
  used_ = true;
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

void Statement::Bind(int index, int64_t value) {
  used_ = true;
  sqlite3_bind_int64(stmt_, index, value);
}

int Statement::Step(StoreOp op) {
  if (int injected = FaultBefore(op)) return injected;
  return StepUnhooked();
}

int Statement::StepUnhooked() {
  used_ = true;
  return sqlite3_step(stmt_);
}

std::string Statement::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text), size);
}

void Statement::TextInto(int column, std::string* out) const {
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  if (text == nullptr) {
    out->clear();
  } else {
    out->assign(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
  }
}

std::string Statement::Blob(int column) const {
  const void* bytes = sqlite3_column_blob(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  return bytes == nullptr ? std::string() : std::string(static_cast<const char*>(bytes), size);
}

void Statement::BlobInto(int column, std::string* out) const {
  const void* bytes = sqlite3_column_blob(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  if (bytes == nullptr) {
    out->clear();
  } else {
    out->assign(static_cast<const char*>(bytes), static_cast<size_t>(size));
  }
}

// The column's value is asked for once, then its bytes and size, instead of
// one column call for each (every column call checks the statement and the
// column again). The catalog's connection has no mutex (SQLITE_OPEN_NOMUTEX,
// connection.cc), and without one SQLite makes no difference between the
// "unprotected" value a column hands out and any other.
std::string_view Statement::TextView(int column) const {
  sqlite3_value* value = sqlite3_column_value(stmt_, column);
  const unsigned char* text = sqlite3_value_text(value);
  if (text == nullptr) return {};
  return {reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_value_bytes(value))};
}

std::string_view Statement::BlobView(int column) const {
  sqlite3_value* value = sqlite3_column_value(stmt_, column);
  const void* bytes = sqlite3_value_blob(value);
  if (bytes == nullptr) return {};
  return {static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_value_bytes(value))};
}

int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

bool Statement::IsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

void Statement::Reset() {
  if (!used_) return;
  used_ = false;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Transaction::Statements::Prepare(sqlite3* db) {
  int rc = begin.Prepare(db, "BEGIN IMMEDIATE");
  if (rc == SQLITE_OK) rc = commit.Prepare(db, "COMMIT");
  if (rc == SQLITE_OK) rc = rollback.Prepare(db, "ROLLBACK");
  return rc;
}

Transaction::~Transaction() {
  if (!open_) return;
  // Cleanup is never a fault site: it must leave the store as it was.
  ScopedReset reset(statements_.rollback);
  statements_.rollback.StepUnhooked();
}

int Transaction::Begin() {
  ScopedReset reset(statements_.begin);
  const int rc = statements_.begin.Step(StoreOp::kWrite);
  if (rc != SQLITE_DONE) return rc;
  open_ = true;
  return SQLITE_OK;
}

int Transaction::Commit() {
  ScopedReset reset(statements_.commit);
  const int rc = statements_.commit.Step(StoreOp::kCommit);
  if (rc != SQLITE_DONE) return rc;
  open_ = false;
  return SQLITE_OK;
}

Error SqlError(sqlite3* db, int code, std::string_view what, SqliteContext context) {
  std::string message(what);
  message += ": ";
  // An injected fault never reached SQLite, so the connection's own message
  // would describe some earlier call.
  const bool own = db != nullptr && sqlite3_extended_errcode(db) == code;
  message += own ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return Fail(ErrorFromSqlite(code, context), std::move(message));
}

}  // namespace nsk
