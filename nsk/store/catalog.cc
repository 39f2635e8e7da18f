// The catalog on SQLite. docs/CATALOG.md describes the schema; in short:
//
//   node      one row: node name, OS version words, default volume/subvolume
//   volumes   one row per disk volume
//   files     one row per file: its name in three columns (volume,
//             subvolume, fileid; unique together, which is also the order
//             every listing uses), file type and code, owner, security,
//             and items 100 to 104 as one blob
//   records   the records of entry-sequenced files, by file and sequence
//   runs      one row per process that changed a label: when, who, which
//             program
//   journal   one row per label change: the run, the time, the file, and
//             items 100 to 104 before and after
//
// PRAGMA user_version is 2 for this layout. A catalog of version 1 (the
// same without runs and journal) is brought forward when a process that
// may write it opens it: both tables and the new version in one
// transaction. Any other version is not a catalog.
//
// A catalog this process may not write (the file or its directory) is
// opened read-only: nothing is written on opening, and every write fails
// with 48 before it reaches SQLite.
//
// Writes that read before they write (create, copy, label change, record
// append) run inside BEGIN IMMEDIATE, which takes the write lock first and
// so never has to upgrade a read lock (the source of SQLITE_BUSY deadlocks).
// Every statement is prepared once when the catalog opens and reset after
// each use. Each page of a search begins a read transaction that the
// reads after it share until a write or a small bound in time ends it
// (nsk/store/read_snapshot.h); the rows of that page answer the lookups of its
// names that follow (nsk/store/recent_files.h). Every write ends that
// transaction first and so sees the current state.
#include "nsk/store/catalog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <tuple>

#include "nsk/format/file_security.h"
#include "nsk/store/host_files.h"
#include "nsk/store/lock_wait.h"
#include "nsk/store/pattern.h"
#include "nsk/store/read_snapshot.h"
#include "nsk/store/recent_files.h"
#include "nsk/store/sql.h"

namespace nsk {
namespace {

constexpr int kSchemaVersion = 2;
constexpr int kSchemaVersionBeforeJournal = 1;
constexpr int kPage = 64;  // names or records read per statement

// The tables of version 1.
const char kSchemaBase[] = R"sql(
CREATE TABLE node (
  id                INTEGER PRIMARY KEY CHECK (id = 1),
  name              TEXT NOT NULL,
  os_version        INTEGER NOT NULL,
  os_update         INTEGER NOT NULL,
  default_volume    TEXT NOT NULL,
  default_subvolume TEXT NOT NULL
);
CREATE TABLE volumes (
  name TEXT PRIMARY KEY
) WITHOUT ROWID;
CREATE TABLE files (
  id        INTEGER PRIMARY KEY,
  volume    TEXT NOT NULL REFERENCES volumes (name),
  subvolume TEXT NOT NULL,
  fileid    TEXT NOT NULL,
  file_type INTEGER NOT NULL CHECK (file_type BETWEEN 0 AND 3),
  file_code INTEGER NOT NULL,
  owner     TEXT NOT NULL,
  security  TEXT NOT NULL,
  altlist   BLOB NOT NULL,
  UNIQUE (volume, subvolume, fileid)
);
CREATE TABLE records (
  file INTEGER NOT NULL REFERENCES files (id) ON DELETE CASCADE,
  seq  INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY (file, seq)
) WITHOUT ROWID;
)sql";

// What version 2 adds. Run ids are never used twice (AUTOINCREMENT), so an
// id in a report or a script keeps meaning the same run after older runs
// are forgotten. The journal is keyed by run and the change's number within
// the run, without a rowid: a change appends to one B-tree, so a commit
// writes one journal page beside the label's, and a run's changes lie
// together. Entries name their file by text, not by files.id: the trail
// outlives a purge.
const char kSchemaJournal[] = R"sql(
CREATE TABLE runs (
  id      INTEGER PRIMARY KEY AUTOINCREMENT,
  started TEXT NOT NULL,
  user    TEXT NOT NULL,
  program TEXT NOT NULL
);
CREATE TABLE journal (
  run    INTEGER NOT NULL REFERENCES runs (id),
  seq    INTEGER NOT NULL,
  time   TEXT NOT NULL,
  file   TEXT NOT NULL,
  before BLOB NOT NULL,
  after  BLOB NOT NULL,
  PRIMARY KEY (run, seq)
) WITHOUT ROWID;
PRAGMA user_version = 2;
)sql";

const char kFileColumns[] =
    "id, volume, subvolume, fileid, file_type, file_code, owner, security, altlist";

// A row of a search's page: volume, subvolume, fileid, file_type,
// file_code, owner, security, altlist. The strings keep their storage.
void ReadRow(const Statement& s, FileKey* key, FileEntry* entry) {
  s.TextInto(0, &key->volume);
  s.TextInto(1, &key->subvolume);
  s.TextInto(2, &key->file);
  entry->name.assign(key->volume)
      .append(1, '.')
      .append(key->subvolume)
      .append(1, '.')
      .append(key->file);
  entry->file_type = static_cast<int16_t>(s.Int(3));
  entry->file_code = static_cast<int16_t>(s.Int(4));
  s.TextInto(5, &entry->owner);
  s.TextInto(6, &entry->security);
  s.BlobInto(7, &entry->altlist);
}

// The smallest key greater than `text` among strings of name characters,
// which are all above \x01.
std::string After(const std::string& text) { return text + '\x01'; }

// The bound above every string that starts with `prefix`: name characters
// are all below \x7f.
std::string Above(const std::string& prefix) { return prefix + '\x7f'; }

// Now, in UTC, as the journal writes times: "2026-12-11T19:20:05Z". Such
// texts sort as the times they name.
std::string JournalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace

struct Catalog::Rep {
  sqlite3* db = nullptr;
  std::string path;
  std::string node_name;
  LockWait lock_wait;

  Transaction::Statements transactions;
  Statement read_node;
  Statement add_volume, list_volumes, get_volume;
  Statement get_file, get_type, get_altlist, insert_file, copy_file, copy_records, delete_file,
      update_altlist;
  Statement next_any, next_in_volume, next_in_subvolume;
  Statement append_record, read_records;
  // The journal; prepared only on a catalog of the current version.
  Statement insert_run, keep_run, insert_entry, list_runs, get_run, read_run, forget_entries,
      forget_runs;
  bool journal_ready = false;
  int schema_version = 0;
  ReadSnapshot snapshot;
  RecentFiles recent;
  // Why this process may not write the catalog; empty when it may.
  std::string read_only;

  // Who writes, for the journal, and this process's run: 0 until its first
  // label change commits.
  std::string writer_user = "SUPER.SUPER";
  std::string writer_program = "nsk";
  int64_t run = 0;
  int64_t run_changes = 0;  // of this process's run, committed

  ~Rep() {
    // close_v2 waits for the statements, which are finalized after this.
    sqlite3_close_v2(db);
  }

  Error Failed(int code, const std::string& what,
               SqliteContext context = SqliteContext::kAny) const {
    return SqlError(db, code, "catalog " + path + ": " + what, context);
  }

  // Opens the connection; the journal stays as the file has it. With
  // read_only set, opens it read-only.
  Error Connect(const std::string& catalog_path, const CatalogOptions& options);
  // 0, or 48 naming the catalog as read-only: what every write checks first.
  Error Writable() const {
    if (read_only.empty()) return Ok();
    return Fail(err::kSecurity, "catalog " + path + " is read-only for this process (" + read_only +
                                    "): nothing in it can be changed (error 48)");
  }
  // What every write does first: ends the read snapshot (a write runs in
  // its own transaction, on the current state), then Writable().
  Error StartWriting() {
    snapshot.End();
    return Writable();
  }
  // The file `key` from the rows of the last page a search read, when they
  // are recent enough (nsk/store/recent_files.h); nullptr otherwise.
  const FileEntry* Recent(const FileKey& key) {
    return recent.Find(key, ReadSnapshot::Clock::now(), ReadSnapshot::kMaxAge);
  }
  Error UseWal();
  Error CheckAndPrepare();
  // Brings a catalog of the version before the journal forward, when this
  // connection may write it; a reader leaves it as it is.
  Error AddJournal();
  Error PrepareJournal();
  // Records one label change of `file` in the open write transaction, as
  // change *seq of run *run_of_entry (this process's run, or a new one).
  Error Journal(const std::string& file, const std::string& before, const std::string& after,
                int64_t* run_of_entry, int64_t* seq);
  // `size`: of the file before it was opened.
  Error CheckWholePages(int64_t size);
  Error ReadSettings(NodeSettings* settings);

  // The catalog's key of `name`. The name asked last is not split again:
  // a caller asks for a file's type and then its label.
  Error Key(const std::string& name, FileKey* key);
  std::string last_key_name;
  FileKey last_key;
  Error Insert(const FileEntry& entry);
  Error FindFile(const FileKey& key, int64_t* id, FileEntry* entry);
  // Steps `s`, a statement of one row by (volume, subvolume, fileid), to
  // the row of `key`, which is then there to read. `key` is bound without
  // a copy: the caller keeps it, and resets `s` (a Use), until done.
  Error FindByKey(Statement& s, const FileKey& key);
};

Error Catalog::Rep::Connect(const std::string& catalog_path, const CatalogOptions& options) {
  path = catalog_path;
  int rc;
  if (read_only.empty()) {
    rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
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
    const std::string uri = UriPath(path) + (immutable ? "?mode=ro&immutable=1" : "?mode=ro");
    rc = sqlite3_open_v2(uri.c_str(), &db,
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  }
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

Error Catalog::Rep::UseWal() {
  if (!read_only.empty()) return Ok();  // the file's own mode is read as it is
  // Switching the journal mode writes the database header (and makes an
  // empty file a database), so it waits until the file is known to be a
  // catalog; for one of ours it is already WAL and nothing is written.
  const int rc = sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? Ok() : Failed(rc, "PRAGMA journal_mode = WAL");
}

Error Catalog::Rep::CheckAndPrepare() {
  Statement version;
  int rc = version.Prepare(db, "PRAGMA user_version");
  if (rc != SQLITE_OK) return Failed(rc, "read schema version");
  rc = version.Step(StoreOp::kRead);
  if (rc != SQLITE_ROW) return Failed(rc, "read schema version");
  schema_version = static_cast<int>(version.Int(0));
  if (schema_version != kSchemaVersion && schema_version != kSchemaVersionBeforeJournal) {
    return Fail(err::kFileBad, "catalog " + path + ": not a node catalog of this version");
  }
  version.Reset();

  const std::string file_columns = kFileColumns;
  // The GLOB filters are written "+column GLOB ?" so that SQLite never
  // turns them into index ranges of their own: the seek must come from the
  // keyset bound, or every page would scan again from the first name. A
  // part that is all wild ("*": every stored part has at most 8
  // characters) skips its GLOB, which would otherwise run on every row.
  const auto Glob = [](const char* column, int parameter) {
    const std::string p = "?" + std::to_string(parameter);
    return "(" + p + " = '*' OR +" + column + " GLOB " + p + ")";
  };
  // The pages of a search read whole rows: the calls that follow each name
  // are answered from them (nsk/store/recent_files.h).
  const std::string next =
      "SELECT volume, subvolume, fileid, file_type, file_code, owner, security, altlist "
      "FROM files WHERE ";
  const struct {
    Statement* statement;
    std::string sql;
  } statements[] = {
      {&read_node,
       "SELECT name, os_version, os_update, default_volume, default_subvolume FROM node "
       "WHERE id = 1"},
      {&add_volume, "INSERT INTO volumes (name) VALUES (?1)"},
      {&list_volumes, "SELECT name FROM volumes ORDER BY name"},
      {&get_volume, "SELECT 1 FROM volumes WHERE name = ?1"},
      {&get_file, "SELECT " + file_columns +
                      " FROM files WHERE volume = ?1 AND subvolume = ?2 AND fileid = ?3"},
      {&get_type,
       "SELECT file_type, file_code FROM files WHERE volume = ?1 AND subvolume = ?2 AND fileid = "
       "?3"},
      {&get_altlist,
       "SELECT altlist FROM files WHERE volume = ?1 AND subvolume = ?2 AND fileid = ?3"},
      {&insert_file,
       "INSERT INTO files (volume, subvolume, fileid, file_type, file_code, owner, security, "
       "altlist) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"},
      {&copy_file,
       "INSERT INTO files (volume, subvolume, fileid, file_type, file_code, owner, security, "
       "altlist) SELECT ?2, ?3, ?4, file_type, file_code, owner, security, altlist FROM files "
       "WHERE id = ?1"},
      {&copy_records,
       "INSERT INTO records (file, seq, data) SELECT ?2, seq, data FROM records "
       "WHERE file = ?1"},
      {&delete_file, "DELETE FROM files WHERE volume = ?1 AND subvolume = ?2 AND fileid = ?3"},
      {&update_altlist, "UPDATE files SET altlist = ?2 WHERE id = ?1"},
      {&next_any, next + "(volume, subvolume, fileid) >= (?1, ?2, ?3) AND volume < ?4 AND " +
                      Glob("volume", 5) + " AND " + Glob("subvolume", 6) + " AND " +
                      Glob("fileid", 7) + " ORDER BY volume, subvolume, fileid LIMIT ?8"},
      {&next_in_volume, next + "volume = ?1 AND (subvolume, fileid) >= (?2, ?3) AND " +
                            "subvolume < ?4 AND " + Glob("subvolume", 5) + " AND " +
                            Glob("fileid", 6) + " ORDER BY subvolume, fileid LIMIT ?7"},
      {&next_in_subvolume, next + "volume = ?1 AND subvolume = ?2 AND fileid >= ?3 AND " +
                               "fileid < ?4 AND " + Glob("fileid", 5) +
                               " ORDER BY fileid LIMIT ?6"},
      {&append_record,
       "INSERT INTO records (file, seq, data) "
       "SELECT ?1, COALESCE(MAX(seq), 0) + 1, ?2 FROM records WHERE file = ?1"},
      {&read_records,
       "SELECT seq, data FROM records WHERE file = ?1 AND seq > ?2 "
       "ORDER BY seq LIMIT ?3"},
  };
  rc = snapshot.Prepare(db);
  if (rc == SQLITE_OK) rc = transactions.Prepare(db);
  if (rc != SQLITE_OK) return Failed(rc, "prepare");
  for (const auto& s : statements) {
    rc = s.statement->Prepare(db, s.sql.c_str());
    // A table or column that is not there: the catalog is damaged.
    if (rc != SQLITE_OK) return Failed(rc, "prepare", SqliteContext::kSchemaCheck);
  }
  return Ok();
}

Error Catalog::Rep::CheckWholePages(int64_t size) {
  // SQLite only ever writes whole pages, so a catalog whose size is not a
  // multiple of its page size has been cut short. SQLite would read the
  // missing bytes as zeros and fail only at the page that holds them.
  Statement page_size;
  int rc = page_size.Prepare(db, "PRAGMA page_size");
  if (rc == SQLITE_OK) rc = page_size.Step(StoreOp::kRead);
  if (rc != SQLITE_ROW) return Failed(rc, "read page size");
  const int64_t page = page_size.Int(0);
  if (page > 0 && size % page != 0) {
    return Fail(err::kFileBad, "catalog " + path + ": cut short (" + std::to_string(size) +
                                   " bytes is not a whole number of pages)");
  }
  return Ok();
}

Error Catalog::Rep::AddJournal() {
  if (schema_version != kSchemaVersionBeforeJournal || !read_only.empty() ||
      sqlite3_db_readonly(db, "main") == 1) {
    return Ok();
  }
  // Another process may bring it forward at the same time: the version is
  // read again under the write lock, and only one of them adds the tables.
  Transaction t(transactions);
  if (int rc = t.Begin()) return Failed(rc, "begin bringing the catalog forward");
  Statement version;
  int rc = version.Prepare(db, "PRAGMA user_version");
  if (rc == SQLITE_OK) rc = version.Step(StoreOp::kRead);
  if (rc == SQLITE_ROW) {
    const int now = static_cast<int>(version.Int(0));
    version.Reset();
    rc = now == kSchemaVersion ? SQLITE_OK
                               : sqlite3_exec(db, kSchemaJournal, nullptr, nullptr, nullptr);
  }
  if (rc == SQLITE_OK) rc = t.Commit();
  // Tables of the new version in a catalog of the old one: damaged.
  if (rc != SQLITE_OK) {
    return Failed(rc, "bring the catalog forward to version 2", SqliteContext::kSchemaCheck);
  }
  schema_version = kSchemaVersion;
  return Ok();
}

Error Catalog::Rep::PrepareJournal() {
  if (schema_version != kSchemaVersion) return Ok();
  const struct {
    Statement* statement;
    const char* sql;
  } statements[] = {
      {&insert_run, "INSERT INTO runs (started, user, program) VALUES (?1, ?2, ?3)"},
      // A run whose entries were all forgotten while it went on comes back
      // under its own id.
      {&keep_run,
       "INSERT OR IGNORE INTO runs (id, started, user, program) VALUES (?1, ?2, ?3, ?4)"},
      {&insert_entry,
       "INSERT INTO journal (run, seq, time, file, before, after) "
       "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"},
      {&list_runs,
       "SELECT runs.id, runs.started, runs.user, runs.program, COUNT(*) FROM runs "
       "JOIN journal ON journal.run = runs.id WHERE runs.id > ?1 GROUP BY runs.id "
       "ORDER BY runs.id LIMIT ?2"},
      {&get_run,
       "SELECT runs.id, runs.started, runs.user, runs.program, COUNT(*) FROM runs "
       "JOIN journal ON journal.run = runs.id WHERE runs.id = ?1 GROUP BY runs.id"},
      {&read_run,
       "SELECT seq, time, file, before, after FROM journal WHERE run = ?1 AND seq > ?2 "
       "ORDER BY seq LIMIT ?3"},
      {&forget_entries,
       "DELETE FROM journal WHERE run IN (SELECT run FROM journal GROUP BY run "
       "HAVING MAX(time) < ?1)"},
      {&forget_runs, "DELETE FROM runs WHERE id NOT IN (SELECT run FROM journal)"},
  };
  for (const auto& s : statements) {
    const int rc = s.statement->Prepare(db, s.sql);
    if (rc != SQLITE_OK) return Failed(rc, "prepare", SqliteContext::kSchemaCheck);
  }
  journal_ready = true;
  return Ok();
}

Error Catalog::Rep::Journal(const std::string& file, const std::string& before,
                            const std::string& after, int64_t* run_of_entry, int64_t* seq) {
  if (!journal_ready) return Fail(err::kFileBad, "catalog " + path + ": no journal");
  const std::string now = JournalTime();
  int64_t id = run;
  if (id == 0) {
    ScopedReset reset(insert_run);
    insert_run.Bind(1, now);
    insert_run.Bind(2, writer_user);
    insert_run.Bind(3, writer_program);
    const int rc = insert_run.Step(StoreOp::kWrite);
    if (rc != SQLITE_DONE) return Failed(rc, "journal a new run");
    id = sqlite3_last_insert_rowid(db);
  } else {
    ScopedReset reset(keep_run);
    keep_run.Bind(1, id);
    keep_run.Bind(2, now);
    keep_run.Bind(3, writer_user);
    keep_run.Bind(4, writer_program);
    const int rc = keep_run.Step(StoreOp::kWrite);
    if (rc != SQLITE_DONE) return Failed(rc, "journal run " + std::to_string(id));
  }
  const int64_t number = (id == run ? run_changes : 0) + 1;
  ScopedReset reset(insert_entry);
  insert_entry.Bind(1, id);
  insert_entry.Bind(2, number);
  insert_entry.Bind(3, now);
  insert_entry.Bind(4, file);
  insert_entry.BindBlob(5, before);
  insert_entry.BindBlob(6, after);
  const int rc = insert_entry.Step(StoreOp::kWrite);
  if (rc != SQLITE_DONE) return Failed(rc, "journal the label of " + file);
  *run_of_entry = id;
  *seq = number;
  return Ok();
}

Error Catalog::Rep::ReadSettings(NodeSettings* settings) {
  ScopedReset reset(read_node);
  const int rc = read_node.Step(StoreOp::kRead);
  if (rc == SQLITE_DONE) return Fail(err::kFileBad, "catalog " + path + ": node settings missing");
  if (rc != SQLITE_ROW) return Failed(rc, "read node settings");
  settings->node_name = read_node.Text(0);
  settings->os_version = static_cast<int16_t>(read_node.Int(1));
  settings->os_update = static_cast<int16_t>(read_node.Int(2));
  settings->default_volume = read_node.Text(3);
  settings->default_subvolume = read_node.Text(4);
  node_name = settings->node_name;
  return Ok();
}

Error Catalog::Rep::Key(const std::string& name, FileKey* key) {
  if (!last_key_name.empty() && name == last_key_name) {
    *key = last_key;
    return Ok();
  }
  FullNameView full;
  if (ViewFullFileName(name, &full) &&
      (full.node.empty() || SameIgnoringCase(full.node, node_name))) {
    AssignUpperCase(full.volume, &key->volume);
    AssignUpperCase(full.subvolume, &key->subvolume);
    AssignUpperCase(full.file, &key->file);
    last_key_name = name;
    last_key = *key;
    return Ok();
  }
  NameParts parts;
  if (name.size() > 64 ||
      SplitName(name.data(), static_cast<int16_t>(name.size()), NameMode::kExact, &parts) != 0 ||
      parts.volume.empty() || parts.subvolume.empty() || parts.file.empty() ||
      parts.subvolume[0] == '#') {
    return Fail(err::kIllegalName, "illegal file name: " + name);
  }
  if (!parts.node.empty() && parts.node != node_name) {
    return Fail(err::kNoSuchDevice, "node " + parts.node + " is not this node (" + node_name + ")");
  }
  key->volume = parts.volume;
  key->subvolume = parts.subvolume;
  key->file = parts.file;
  return Ok();
}

Error Catalog::Rep::FindByKey(Statement& s, const FileKey& key) {
  s.BindView(1, key.volume);
  s.BindView(2, key.subvolume);
  s.BindView(3, key.file);
  const int rc = s.Step(StoreOp::kRead);
  if (rc == SQLITE_ROW) return Ok();
  if (rc == SQLITE_DONE) return Fail(err::kNotFound, "no file " + key.Name());
  return Failed(rc, "read file " + key.Name());
}

Error Catalog::Rep::FindFile(const FileKey& key, int64_t* id, FileEntry* entry) {
  ScopedReset reset(get_file);
  get_file.Bind(1, key.volume);
  get_file.Bind(2, key.subvolume);
  get_file.Bind(3, key.file);
  const int rc = get_file.Step(StoreOp::kRead);
  if (rc == SQLITE_DONE) return Fail(err::kNotFound, "no file " + key.Name());
  if (rc != SQLITE_ROW) return Failed(rc, "read file " + key.Name());
  if (id != nullptr) *id = get_file.Int(0);
  if (entry != nullptr) {
    entry->name = get_file.Text(1) + "." + get_file.Text(2) + "." + get_file.Text(3);
    entry->file_type = static_cast<int16_t>(get_file.Int(4));
    entry->file_code = static_cast<int16_t>(get_file.Int(5));
    entry->owner = get_file.Text(6);
    entry->security = get_file.Text(7);
    entry->altlist = get_file.Blob(8);
  }
  return Ok();
}

Catalog::Catalog(std::unique_ptr<Rep> rep) : rep_(std::move(rep)) {}
Catalog::~Catalog() = default;

std::string Catalog::path() const { return rep_->path; }

NameDefaults Catalog::Defaults() const {
  return NameDefaults{settings_.node_name, settings_.default_volume, settings_.default_subvolume};
}

void Catalog::SetBusyTimeout(int milliseconds) { rep_->lock_wait.Install(rep_->db, milliseconds); }

bool Catalog::read_only() const { return !rep_->read_only.empty(); }

Error Catalog::CheckWritable() const { return rep_->Writable(); }

Error Catalog::Open(const std::string& directory, const CatalogOptions& options,
                    std::unique_ptr<Catalog>* catalog) {
  catalog->reset();
  if (directory.empty()) {
    return Fail(err::kNoSuchDevice,
                "no node: set NSK_ROOT (or HOME) and create the node with: nskfile init");
  }
  const std::string path = directory + "/catalog.db";
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return Fail(err::kNoSuchDevice, "no node at " + directory + " (" + path +
                                          " missing); create it with: nskfile init");
    }
    return ErrnoError("stat(" + path + ")", errno);
  }
  if (!S_ISREG(st.st_mode)) return Fail(err::kFileBad, path + ": not a regular file");

  // While a -wal file exists another connection may be checkpointing into
  // the file, and its size proves nothing.
  struct stat wal;
  const bool size_counts = stat((path + "-wal").c_str(), &wal) != 0;

  auto rep = std::make_unique<Rep>();
  rep->read_only = WhyNotWritable(path);
  if (const std::string why = WhyNotWritable(directory); rep->read_only.empty() && !why.empty()) {
    rep->read_only = "its directory: " + why;
  }
  NodeSettings settings;
  Error e = rep->Connect(path, options);
  if (e.ok()) e = rep->CheckAndPrepare();
  if (e.ok() && size_counts) e = rep->CheckWholePages(st.st_size);
  if (e.ok()) e = rep->ReadSettings(&settings);
  if (e.ok()) e = rep->UseWal();
  if (e.ok()) e = rep->AddJournal();
  if (e.ok()) e = rep->PrepareJournal();
  if (!e.ok()) return e;
  std::unique_ptr<Catalog> opened(new Catalog(std::move(rep)));
  opened->directory_ = directory;
  opened->settings_ = settings;
  *catalog = std::move(opened);
  return Ok();
}

Error Catalog::Create(const std::string& directory, const NodeSettings& settings,
                      const CatalogOptions& options, std::unique_ptr<Catalog>* catalog) {
  catalog->reset();
  if (directory.empty()) return Fail(err::kNoSuchDevice, "no node directory: set NSK_ROOT or HOME");
  NodeSettings s = settings;
  s.node_name = UpperCase(s.node_name);
  s.default_volume = UpperCase(s.default_volume);
  s.default_subvolume = UpperCase(s.default_subvolume);
  if (!IsLegalPart(s.node_name, '\\', NameMode::kExact) ||
      !IsLegalPart(s.default_volume, '$', NameMode::kExact) ||
      !IsLegalPart(s.default_subvolume, 0, NameMode::kExact)) {
    return Fail(err::kIllegalName, "illegal node name or default volume and subvolume");
  }
  const int series = (s.os_version >> 8) & 0xFF;
  if (series < 'A' + 10 || series > 'Z' + 10 || (s.os_version & 0xFF) > 99 || s.os_update < 0 ||
      s.os_update > 99) {
    return Fail(err::kBadParameterValue, "illegal OS version words");
  }
  if (Error e = MakeDirectories(directory); !e.ok()) return e;
  const std::string path = directory + "/catalog.db";
  // Made here, not by SQLite, so that it is the owner's alone from the start;
  // SQLite gives its -wal and -shm files the same mode.
  const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return Fail(err::kAlreadyExists, "a node exists already at " + directory);
    return ErrnoError("open(" + path + ")", errno);
  }
  close(fd);

  Error e;
  {
    Rep rep;
    e = rep.Connect(path, options);
    if (e.ok()) e = rep.UseWal();
    if (e.ok()) {
      const int rc = rep.transactions.Prepare(rep.db);
      if (rc != SQLITE_OK) e = rep.Failed(rc, "prepare");
    }
    Transaction t(rep.transactions);
    if (e.ok()) {
      if (int rc = t.Begin()) e = rep.Failed(rc, "begin");
    }
    if (e.ok()) {
      int rc = sqlite3_exec(rep.db, kSchemaBase, nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK) rc = sqlite3_exec(rep.db, kSchemaJournal, nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) e = rep.Failed(rc, "create schema");
    }
    if (e.ok()) {
      Statement node, volume;
      int rc = node.Prepare(rep.db,
                            "INSERT INTO node (id, name, os_version, os_update, default_volume, "
                            "default_subvolume) VALUES (1, ?1, ?2, ?3, ?4, ?5)");
      if (rc == SQLITE_OK) {
        node.Bind(1, s.node_name);
        node.Bind(2, int64_t{s.os_version});
        node.Bind(3, int64_t{s.os_update});
        node.Bind(4, s.default_volume);
        node.Bind(5, s.default_subvolume);
        rc = node.Step(StoreOp::kWrite);
      }
      for (const char* name : {"$SYSTEM", "$DATA"}) {
        if (rc != SQLITE_DONE && rc != SQLITE_OK) break;
        rc = volume.Prepare(rep.db, "INSERT INTO volumes (name) VALUES (?1)");
        if (rc == SQLITE_OK) {
          volume.Bind(1, std::string(name));
          rc = volume.Step(StoreOp::kWrite);
        }
      }
      if (rc != SQLITE_DONE) e = rep.Failed(rc, "write node settings");
    }
    if (e.ok()) {
      if (int rc = t.Commit()) e = rep.Failed(rc, "commit");
    }
  }
  if (!e.ok()) {
    RemoveCatalogFiles(path);
    return e;
  }
  return Open(directory, options, catalog);
}

// ---- Volumes ---------------------------------------------------------------

Error Catalog::AddVolume(const std::string& name) {
  const std::string volume = UpperCase(name);
  if (!IsLegalPart(volume, '$', NameMode::kExact)) {
    return Fail(err::kIllegalName, "illegal volume name: " + name);
  }
  if (Error e = rep_->StartWriting(); !e.ok()) return e;
  Statement& s = rep_->add_volume;
  ScopedReset reset(s);
  s.Bind(1, volume);
  const int rc = s.Step(StoreOp::kWrite);
  if (rc == SQLITE_DONE) return Ok();
  Error e = rep_->Failed(rc, "add volume " + volume);
  if (e.code == err::kAlreadyExists) e.message = "volume " + volume + " exists already";
  return e;
}

Error Catalog::ListVolumes(std::vector<std::string>* volumes) {
  rep_->snapshot.Use();
  Statement& s = rep_->list_volumes;
  ScopedReset reset(s);
  std::vector<std::string> out;
  int rc;
  while ((rc = s.Step(StoreOp::kRead)) == SQLITE_ROW) out.push_back(s.Text(0));
  if (rc != SQLITE_DONE) return rep_->Failed(rc, "list volumes");
  *volumes = std::move(out);
  return Ok();
}

Error Catalog::VolumeExists(const std::string& name, bool* exists) {
  const std::string volume = UpperCase(name);
  if (!IsLegalPart(volume, '$', NameMode::kExact)) {
    *exists = false;
    return Ok();
  }
  rep_->snapshot.Use();
  Statement& s = rep_->get_volume;
  ScopedReset reset(s);
  s.Bind(1, volume);
  const int rc = s.Step(StoreOp::kRead);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return rep_->Failed(rc, "read volume " + volume);
  *exists = rc == SQLITE_ROW;
  return Ok();
}

// ---- Files -----------------------------------------------------------------

Error Catalog::CreateFile(const FileEntry& entry) { return rep_->Insert(entry); }

Error Catalog::CreateFiles(const std::function<bool(FileEntry*)>& next) {
  if (Error e = rep_->StartWriting(); !e.ok()) return e;
  Transaction t(rep_->transactions);
  if (int rc = t.Begin()) return rep_->Failed(rc, "begin");
  FileEntry entry;
  while (next(&entry)) {
    if (Error e = rep_->Insert(entry); !e.ok()) return e;
  }
  if (int rc = t.Commit()) return rep_->Failed(rc, "commit");
  return Ok();
}

Error Catalog::Rep::Insert(const FileEntry& entry) {
  FileKey key;
  if (Error e = Key(entry.name, &key); !e.ok()) return e;
  const std::string owner = UpperCase(entry.owner);
  const std::string security = UpperCase(entry.security);
  if (!LegalOwner(owner)) return Fail(err::kIllegalName, "illegal owner: " + entry.owner);
  if (!LegalSecurity(security)) {
    return Fail(err::kIllegalName, "illegal security string: " + entry.security);
  }
  if (entry.file_type < sys::file_type::kUnstructured ||
      entry.file_type > sys::file_type::kKeySequenced) {
    return Fail(err::kBadParameterValue, "file type must be 0 to 3");
  }
  if (entry.altlist.size() > 32767) return Fail(err::kIllegalCount, "alternate-key list too long");
  if (Error e = StartWriting(); !e.ok()) return e;
  Statement& s = insert_file;
  ScopedReset reset(s);
  s.Bind(1, key.volume);
  s.Bind(2, key.subvolume);
  s.Bind(3, key.file);
  s.Bind(4, int64_t{entry.file_type});
  s.Bind(5, int64_t{entry.file_code});
  s.Bind(6, owner);
  s.Bind(7, security);
  s.BindBlob(8, entry.altlist);
  const int rc = s.Step(StoreOp::kWrite);
  recent.Forget(key);
  if (rc == SQLITE_DONE) return Ok();
  Error e = Failed(rc, "create " + key.Name());
  if (e.code == err::kAlreadyExists) e.message = key.Name() + " exists already";
  if (e.code == err::kNoSuchDevice) e.message = "no volume " + key.volume;
  return e;
}

Error Catalog::GetFile(const std::string& name, FileEntry* entry) {
  FileKey key;
  if (Error e = rep_->Key(name, &key); !e.ok()) return e;
  if (const FileEntry* recent = rep_->Recent(key)) {
    *entry = *recent;
    return Ok();
  }
  rep_->snapshot.Use();
  FileEntry found;
  if (Error e = rep_->FindFile(key, nullptr, &found); !e.ok()) return e;
  *entry = std::move(found);
  return Ok();
}

Error Catalog::GetFileType(const std::string& name, int16_t* file_type, int16_t* file_code) {
  FileKey key;
  if (Error e = rep_->Key(name, &key); !e.ok()) return e;
  if (const FileEntry* recent = rep_->Recent(key)) {
    *file_type = recent->file_type;
    *file_code = recent->file_code;
    return Ok();
  }
  rep_->snapshot.Use();
  Statement& s = rep_->get_type;
  ScopedReset reset(s);
  if (Error e = rep_->FindByKey(s, key); !e.ok()) return e;
  *file_type = static_cast<int16_t>(s.Int(0));
  *file_code = static_cast<int16_t>(s.Int(1));
  return Ok();
}

Error Catalog::GetAltList(const std::string& name, std::string* altlist) {
  FileKey key;
  if (Error e = rep_->Key(name, &key); !e.ok()) return e;
  if (const FileEntry* recent = rep_->Recent(key)) {
    *altlist = recent->altlist;
    return Ok();
  }
  rep_->snapshot.Use();
  Statement& s = rep_->get_altlist;
  ScopedReset reset(s);
  if (Error e = rep_->FindByKey(s, key); !e.ok()) return e;
  s.BlobInto(0, altlist);
  return Ok();
}

Error Catalog::CopyFile(const std::string& from, const std::string& to) {
  FileKey source, target;
  if (Error e = rep_->Key(from, &source); !e.ok()) return e;
  if (Error e = rep_->Key(to, &target); !e.ok()) return e;
  if (Error e = rep_->StartWriting(); !e.ok()) return e;
  Transaction t(rep_->transactions);
  if (int rc = t.Begin()) return rep_->Failed(rc, "begin");
  int64_t id = 0;
  if (Error e = rep_->FindFile(source, &id, nullptr); !e.ok()) return e;
  {
    Statement& s = rep_->copy_file;
    ScopedReset reset(s);
    s.Bind(1, id);
    s.Bind(2, target.volume);
    s.Bind(3, target.subvolume);
    s.Bind(4, target.file);
    const int rc = s.Step(StoreOp::kWrite);
    if (rc != SQLITE_DONE) {
      Error e = rep_->Failed(rc, "copy to " + target.Name());
      if (e.code == err::kAlreadyExists) e.message = target.Name() + " exists already";
      if (e.code == err::kNoSuchDevice) e.message = "no volume " + target.volume;
      return e;
    }
  }
  rep_->recent.Forget(target);
  const int64_t copy = sqlite3_last_insert_rowid(rep_->db);
  {
    Statement& s = rep_->copy_records;
    ScopedReset reset(s);
    s.Bind(1, id);
    s.Bind(2, copy);
    const int rc = s.Step(StoreOp::kWrite);
    if (rc != SQLITE_DONE) return rep_->Failed(rc, "copy records to " + target.Name());
  }
  if (int rc = t.Commit()) return rep_->Failed(rc, "commit");
  return Ok();
}

Error Catalog::PurgeFile(const std::string& name) {
  FileKey key;
  if (Error e = rep_->Key(name, &key); !e.ok()) return e;
  if (Error e = rep_->StartWriting(); !e.ok()) return e;
  Statement& s = rep_->delete_file;
  ScopedReset reset(s);
  s.Bind(1, key.volume);
  s.Bind(2, key.subvolume);
  s.Bind(3, key.file);
  const int rc = s.Step(StoreOp::kWrite);
  rep_->recent.Forget(key);
  if (rc != SQLITE_DONE) return rep_->Failed(rc, "purge " + key.Name());
  if (sqlite3_changes(rep_->db) == 0) return Fail(err::kNotFound, "no file " + key.Name());
  return Ok();
}

Error Catalog::NextFiles(const FilePattern& pattern, const FileKey* after, int limit,
                         std::vector<FileKey>* keys) {
  keys->clear();
  const std::string volume = UpperCase(pattern.volume);
  const std::string subvolume = UpperCase(pattern.subvolume);
  const std::string file = UpperCase(pattern.file);
  Statement* s;
  int next;  // first parameter after the bounds
  // The literal leading parts of the pattern pin the statement to one
  // volume or one subvolume; the literal prefix of the first wild part and
  // the last name delivered bound the index range from below and above.
  if (IsLiteral(volume) && IsLiteral(subvolume)) {
    s = &rep_->next_in_subvolume;
    std::string low = LiteralPrefix(file);
    if (after != nullptr) {
      const auto place = std::tie(after->volume, after->subvolume);
      const auto here = std::tie(volume, subvolume);
      if (place > here) return Ok();
      if (place == here) low = std::max(low, After(after->file));
    }
    s->Bind(1, volume);
    s->Bind(2, subvolume);
    s->Bind(3, low);
    s->Bind(4, Above(LiteralPrefix(file)));
    s->Bind(5, GlobOf(file));
    next = 6;
  } else if (IsLiteral(volume)) {
    s = &rep_->next_in_volume;
    auto low = std::make_tuple(LiteralPrefix(subvolume), std::string());
    if (after != nullptr) {
      if (after->volume > volume) return Ok();
      if (after->volume == volume) {
        low = std::max(low, std::make_tuple(after->subvolume, After(after->file)));
      }
    }
    s->Bind(1, volume);
    s->Bind(2, std::get<0>(low));
    s->Bind(3, std::get<1>(low));
    s->Bind(4, Above(LiteralPrefix(subvolume)));
    s->Bind(5, GlobOf(subvolume));
    s->Bind(6, GlobOf(file));
    next = 7;
  } else {
    s = &rep_->next_any;
    auto low = std::make_tuple(LiteralPrefix(volume), std::string(), std::string());
    if (after != nullptr) {
      low = std::max(low, std::make_tuple(after->volume, after->subvolume, After(after->file)));
    }
    s->Bind(1, std::get<0>(low));
    s->Bind(2, std::get<1>(low));
    s->Bind(3, std::get<2>(low));
    s->Bind(4, Above(LiteralPrefix(volume)));
    s->Bind(5, GlobOf(volume));
    s->Bind(6, GlobOf(subvolume));
    s->Bind(7, GlobOf(file));
    next = 8;
  }
  ScopedReset reset(*s);
  s->Bind(next, int64_t{limit});
  // A new snapshot for every page: the page and the reads of its names that
  // follow see the node at one moment.
  rep_->snapshot.Renew();
  RecentFiles& recent = rep_->recent;
  recent.StartPage(ReadSnapshot::Clock::now());
  int rc;
  while ((rc = s->Step(StoreOp::kRead)) == SQLITE_ROW) {
    FileKey* key;
    FileEntry* entry;
    recent.AddRow(&key, &entry);
    ReadRow(*s, key, entry);
    keys->push_back(*key);
  }
  if (rc != SQLITE_DONE) {
    keys->clear();
    recent.Clear();
    return rep_->Failed(rc, "list files");
  }
  return Ok();
}

Error Catalog::ForEachFile(const std::string& pattern,
                           const std::function<bool(const FileEntry&)>& visit) {
  FilePattern parts;
  std::string node;
  const NameRules rules(Defaults());
  if (pattern.size() > 60 || MakeFilePattern(pattern.data(), static_cast<int16_t>(pattern.size()),
                                             rules, &parts, &node) != 0) {
    return Fail(err::kIllegalName, "illegal file-name pattern: " + pattern);
  }
  if (!node.empty() && !MatchPart(node, settings_.node_name)) {
    return Fail(err::kNoSuchDevice,
                "pattern " + pattern + " names no file of node " + settings_.node_name);
  }
  // The pages' snapshot ends with the walk, however it ends.
  struct EndReadingAtExit {
    Catalog* catalog;
    ~EndReadingAtExit() { catalog->EndReading(); }
  } end_reading{this};
  std::vector<FileKey> keys;
  FileKey last;
  bool started = false;
  do {
    if (Error e = NextFiles(parts, started ? &last : nullptr, kPage, &keys); !e.ok()) return e;
    for (const FileKey& key : keys) {
      // The page's own row, unless the visitor changed the file or took so
      // long that the row is too old to trust.
      FileEntry entry;
      if (const FileEntry* recent = rep_->Recent(key)) {
        entry = *recent;
      } else {
        rep_->snapshot.Use();
        Error e = rep_->FindFile(key, nullptr, &entry);
        if (e.code == err::kNotFound) continue;  // purged since the page was read
        if (!e.ok()) return e;
      }
      if (!visit(entry)) return Ok();
    }
    if (!keys.empty()) last = keys.back();
    started = true;
  } while (keys.size() == static_cast<size_t>(kPage));
  return Ok();
}

void Catalog::EndReading() {
  rep_->snapshot.End();
  rep_->recent.Clear();
}

// ---- Labels ----------------------------------------------------------------

Error Catalog::ReplaceAltList(const std::string& name, const std::string& altlist,
                              const AlterCheck& check) {
  FileKey key;
  if (Error e = rep_->Key(name, &key); !e.ok()) return e;
  if (altlist.size() > 32767) return Fail(err::kIllegalCount, "alternate-key list too long");
  if (Error e = rep_->StartWriting(); !e.ok()) return e;
  // Whatever comes of the write, the next read of this file asks the store.
  rep_->recent.Forget(key);
  Transaction t(rep_->transactions);
  if (int rc = t.Begin()) return rep_->Failed(rc, "begin");
  int64_t id = 0;
  FileEntry entry;
  if (Error e = rep_->FindFile(key, &id, &entry); !e.ok()) return e;
  if (check) {
    if (int16_t refused = check(entry)) return Fail(refused);
  }
  {
    Statement& s = rep_->update_altlist;
    ScopedReset reset(s);
    s.Bind(1, id);
    s.BindBlob(2, altlist);
    const int rc = s.Step(StoreOp::kWrite);
    if (rc != SQLITE_DONE) return rep_->Failed(rc, "write label of " + key.Name());
  }
  // The entry rides the label's own transaction: both are there after the
  // commit, or neither. A write that leaves the label as it was is no
  // change and leaves no entry.
  int64_t run = rep_->run, changes = rep_->run_changes;
  if (entry.altlist != altlist) {
    if (Error e = rep_->Journal(key.Name(), entry.altlist, altlist, &run, &changes); !e.ok()) {
      return e;
    }
  }
  if (int rc = t.Commit()) return rep_->Failed(rc, "commit");
  rep_->run = run;
  rep_->run_changes = changes;
  return Ok();
}

// ---- The journal -----------------------------------------------------------

namespace {

void ReadRunRow(const Statement& s, JournalRun* run) {
  run->id = s.Int(0);
  run->started = s.Text(1);
  run->user = s.Text(2);
  run->program = s.Text(3);
  run->files = s.Int(4);
}

}  // namespace

void Catalog::SetJournalWriter(const std::string& user, const std::string& program) {
  rep_->writer_user = user;
  rep_->writer_program = program;
}

int64_t Catalog::run() const { return rep_->run; }

Error Catalog::ListRuns(std::vector<JournalRun>* runs) {
  runs->clear();
  if (!rep_->journal_ready) return Ok();  // a catalog from before the journal
  int64_t after = 0;
  for (;;) {
    rep_->snapshot.Use();
    Statement& s = rep_->list_runs;
    ScopedReset reset(s);
    s.Bind(1, after);
    s.Bind(2, int64_t{kPage});
    int rows = 0;
    int rc;
    while ((rc = s.Step(StoreOp::kRead)) == SQLITE_ROW) {
      JournalRun run;
      ReadRunRow(s, &run);
      after = run.id;
      runs->push_back(std::move(run));
      ++rows;
    }
    if (rc != SQLITE_DONE) return rep_->Failed(rc, "read the journal's runs");
    if (rows < kPage) return Ok();
  }
}

Error Catalog::GetRun(int64_t id, JournalRun* run) {
  if (!rep_->journal_ready) return Fail(err::kNotFound, "no run " + std::to_string(id));
  rep_->snapshot.Use();
  Statement& s = rep_->get_run;
  ScopedReset reset(s);
  s.Bind(1, id);
  const int rc = s.Step(StoreOp::kRead);
  if (rc == SQLITE_DONE) return Fail(err::kNotFound, "no run " + std::to_string(id));
  if (rc != SQLITE_ROW) return rep_->Failed(rc, "read run " + std::to_string(id));
  ReadRunRow(s, run);
  return Ok();
}

Error Catalog::ReadRun(int64_t id, std::vector<JournalEntry>* entries) {
  entries->clear();
  JournalRun run;
  if (Error e = GetRun(id, &run); !e.ok()) return e;
  int64_t after = 0;
  for (;;) {
    rep_->snapshot.Use();
    Statement& s = rep_->read_run;
    ScopedReset reset(s);
    s.Bind(1, id);
    s.Bind(2, after);
    s.Bind(3, int64_t{kPage});
    int rows = 0;
    int rc;
    while ((rc = s.Step(StoreOp::kRead)) == SQLITE_ROW) {
      JournalEntry entry;
      entry.seq = s.Int(0);
      entry.run = id;
      entry.time = s.Text(1);
      entry.file = s.Text(2);
      entry.before = s.Blob(3);
      entry.after = s.Blob(4);
      after = entry.seq;
      entries->push_back(std::move(entry));
      ++rows;
    }
    if (rc != SQLITE_DONE) return rep_->Failed(rc, "read run " + std::to_string(id));
    if (rows < kPage) return Ok();
  }
}

Error Catalog::ForgetBefore(const std::string& time, int64_t* runs, int64_t* entries) {
  if (runs != nullptr) *runs = 0;
  if (entries != nullptr) *entries = 0;
  if (Error e = rep_->StartWriting(); !e.ok()) return e;
  if (!rep_->journal_ready) return Ok();
  Transaction t(rep_->transactions);
  if (int rc = t.Begin()) return rep_->Failed(rc, "begin");
  {
    Statement& s = rep_->forget_entries;
    ScopedReset reset(s);
    s.Bind(1, time);
    const int rc = s.Step(StoreOp::kWrite);
    if (rc != SQLITE_DONE) return rep_->Failed(rc, "forget journal entries");
  }
  const int64_t entries_forgotten = sqlite3_changes(rep_->db);
  {
    Statement& s = rep_->forget_runs;
    ScopedReset reset(s);
    const int rc = s.Step(StoreOp::kWrite);
    if (rc != SQLITE_DONE) return rep_->Failed(rc, "forget journal runs");
  }
  const int64_t runs_forgotten = sqlite3_changes(rep_->db);
  if (int rc = t.Commit()) return rep_->Failed(rc, "commit");
  if (runs != nullptr) *runs = runs_forgotten;
  if (entries != nullptr) *entries = entries_forgotten;
  return Ok();
}

// ---- Records ---------------------------------------------------------------

Error Catalog::AppendRecord(const std::string& name, const std::string& record) {
  FileKey key;
  if (Error e = rep_->Key(name, &key); !e.ok()) return e;
  if (Error e = rep_->StartWriting(); !e.ok()) return e;
  Transaction t(rep_->transactions);
  if (int rc = t.Begin()) return rep_->Failed(rc, "begin");
  int64_t id = 0;
  FileEntry entry;
  if (Error e = rep_->FindFile(key, &id, &entry); !e.ok()) return e;
  if (entry.file_type != sys::file_type::kEntrySequenced) {
    return Fail(err::kNotAllowedOnType, key.Name() + " is not entry-sequenced");
  }
  {
    Statement& s = rep_->append_record;
    ScopedReset reset(s);
    s.Bind(1, id);
    s.BindBlob(2, record);
    const int rc = s.Step(StoreOp::kWrite);
    if (rc != SQLITE_DONE) return rep_->Failed(rc, "append to " + key.Name());
  }
  if (int rc = t.Commit()) return rep_->Failed(rc, "commit");
  return Ok();
}

Error Catalog::ReadRecords(const std::string& name,
                           const std::function<bool(const std::string&)>& visit) {
  FileKey key;
  if (Error e = rep_->Key(name, &key); !e.ok()) return e;
  rep_->snapshot.Use();
  int64_t id = 0;
  FileEntry entry;
  if (Error e = rep_->FindFile(key, &id, &entry); !e.ok()) return e;
  if (entry.file_type != sys::file_type::kEntrySequenced) {
    return Fail(err::kNotAllowedOnType, key.Name() + " is not entry-sequenced");
  }
  int64_t last = 0;
  std::vector<std::pair<int64_t, std::string>> page;
  do {
    page.clear();
    rep_->snapshot.Use();
    {
      Statement& s = rep_->read_records;
      ScopedReset reset(s);
      s.Bind(1, id);
      s.Bind(2, last);
      s.Bind(3, int64_t{kPage});
      int rc;
      while ((rc = s.Step(StoreOp::kRead)) == SQLITE_ROW) page.emplace_back(s.Int(0), s.Blob(1));
      if (rc != SQLITE_DONE) return rep_->Failed(rc, "read records of " + key.Name());
    }
    for (const auto& [seq, data] : page) {
      if (!visit(data)) return Ok();
      last = seq;
    }
  } while (page.size() == static_cast<size_t>(kPage));
  return Ok();
}

}  // namespace nsk
