#include "nsk/store/connection.h"

#include <sys/stat.h>

#include <cstring>

#include "nsk/store/host_files.h"

namespace nsk {

Connection::~Connection() {
  // close_v2 waits for the statements, which are finalized after this.
  sqlite3_close_v2(db);
}

Error Connection::Open(const std::string& catalog_path, const CatalogOptions& options) {
  path = catalog_path;
  // The path reaches SQLite only inside a URI made here, escaped: this
  // SQLite reads any name that begins with "file:" as a URI of its own
  // (SQLITE_USE_URI), so a node directory named so would choose which file
  // is opened, and how.
  std::string uri = UriPath(path);
  int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  if (read_only.empty()) {
    flags |= SQLITE_OPEN_READWRITE;
  } else {
    // A read-only connection to a WAL database needs the -wal and -shm
    // files, and makes them (with the catalog's mode, so read-only ones
    // that would then stand in the owner's way) where the directory allows.
    // Without a -wal no writer is at work and everything is in the file
    // itself: it is read as immutable, without locks or files beside it.
    // With a -wal, SQLite reads the -shm read-only and sees what the -wal
    // holds, which immutable would not.
    struct stat st;
    const bool immutable = stat((path + "-wal").c_str(), &st) != 0;
    uri += immutable ? "?mode=ro&immutable=1" : "?mode=ro";
    flags |= SQLITE_OPEN_READONLY;
  }
  const int rc = sqlite3_open_v2(uri.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) return Failed(rc, "open");
  sqlite3_extended_result_codes(db, 1);
  lock_wait.Install(db, options.busy_timeout_ms);
  // Without this SQLite compiles a statement again whenever a value bound to
  // a GLOB changes (it might allow an index range), which is every page of
  // every search; the plans here never depend on bound values.
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
  // A fixed page cache of 1 MiB: the searches and label reads walk the
  // index in order and never come back to a page, so a larger cache buys no
  // speed and would make a process's memory grow with the node up to it.
  // synchronous is left out when reading only: setting it writes.
  for (const char* pragma :
       {"PRAGMA foreign_keys = ON", "PRAGMA cache_size = -1024", "PRAGMA synchronous = FULL"}) {
    if (!read_only.empty() && std::strcmp(pragma, "PRAGMA synchronous = FULL") == 0) continue;
    const int prc = sqlite3_exec(db, pragma, nullptr, nullptr, nullptr);
    if (prc != SQLITE_OK) return Failed(prc, pragma);
  }
  return Ok();
}

Error Connection::UseWal() {
  if (!read_only.empty()) return Ok();  // the file's own mode is read as it is
  // Switching the journal mode writes the database header (and makes an
  // empty file a database), so it waits until the file is known to be a
  // catalog; for one of ours it is already WAL and nothing is written.
  const int rc = sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? Ok() : Failed(rc, "PRAGMA journal_mode = WAL");
}

Error Connection::PrepareShared() {
  int rc = snapshot.Prepare(db);
  if (rc == SQLITE_OK) rc = transactions.Prepare(db);
  return rc == SQLITE_OK ? Ok() : Failed(rc, "prepare");
}

Error Connection::Writable() const {
  if (read_only.empty()) return Ok();
  return Fail(err::kSecurity, "catalog " + path + " is read-only for this process (" + read_only +
                                  "): nothing in it can be changed (error 48)");
}

namespace {

// 11 for `key`, its message (when the caller wants one) put together in
// one allocation.
Error NoFile(const FileKey& key, Connection::Missing missing) {
  Error e{err::kNotFound, {}};
  if (missing == Connection::Missing::kUnnamed) return e;
  e.message.reserve(8 + key.volume.size() + key.subvolume.size() + key.file.size() + 2);
  e.message.append("no file ")
      .append(key.volume)
      .append(1, '.')
      .append(key.subvolume)
      .append(1, '.')
      .append(key.file);
  return e;
}

}  // namespace

Error Connection::FindByKey(Statement& s, const FileKey& key, Missing missing) {
  const bool in_snapshot = InSnapshot();
  if (in_snapshot && absent.Holds(snapshot.generation(), key)) return NoFile(key, missing);
  s.BindView(1, key.volume);
  s.BindView(2, key.subvolume);
  s.BindView(3, key.file);
  const int rc = s.Step(StoreOp::kRead);
  if (rc == SQLITE_ROW) return Ok();
  if (rc == SQLITE_DONE) {
    if (in_snapshot) LearnAbsent(key);
    return NoFile(key, missing);
  }
  return Failed(rc, "read file " + key.Name());
}

// The first name after a missing one, in the same snapshot. Stepped
// directly, not through the fault hook: it is bookkeeping, and when it
// fails nothing is learned and the next lookup asks the store.
constexpr char kNextName[] =
    "SELECT volume, subvolume, fileid FROM files WHERE (volume, subvolume, fileid) > "
    "(?1, ?2, ?3) ORDER BY volume, subvolume, fileid LIMIT 1";

Error Connection::PrepareLookups() {
  const int rc = next_name_.Prepare(db, kNextName);
  // A table or column that is not there: the catalog is damaged.
  return rc == SQLITE_OK ? Ok() : Failed(rc, "prepare", SqliteContext::kSchemaCheck);
}

void Connection::LearnAbsent(const FileKey& key) {
  ScopedReset reset(next_name_);
  next_name_.BindView(1, key.volume);
  next_name_.BindView(2, key.subvolume);
  next_name_.BindView(3, key.file);
  const int rc = next_name_.StepUnhooked();
  if (rc == SQLITE_DONE) {
    absent.Learn(snapshot.generation(), key, nullptr);
  } else if (rc == SQLITE_ROW) {
    next_name_.TextInto(0, &next_key_.volume);
    next_name_.TextInto(1, &next_key_.subvolume);
    next_name_.TextInto(2, &next_key_.file);
    absent.Learn(snapshot.generation(), key, &next_key_);
  }
}

}  // namespace nsk
