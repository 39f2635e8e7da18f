#include "nsk/store/catalog_schema.h"

#include <string>

#include "nsk/store/referrers.h"

namespace nsk {
namespace {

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
)sql";

// What version 3 adds: the life of a run (its command line, its process,
// how it ended, the run an undo undoes) and the kind of each change, so that
// a label that comes or goes with its file is journaled too. Columns added
// to the tables of version 2, so that a new catalog and one brought forward
// are the same; a run of version 2 keeps NULL in each, and each entry of
// version 2 was a label change. `undoes` is no foreign key: a run may be
// forgotten before the undo of it.
const char kSchemaRunLife[] = R"sql(
ALTER TABLE runs ADD COLUMN command_line TEXT;
ALTER TABLE runs ADD COLUMN pid INTEGER;
ALTER TABLE runs ADD COLUMN pid_started INTEGER;
ALTER TABLE runs ADD COLUMN boot_id TEXT;
ALTER TABLE runs ADD COLUMN ended TEXT;
ALTER TABLE runs ADD COLUMN outcome TEXT
  CHECK (outcome IN ('finished', 'break', 'abend', 'write-error'));
ALTER TABLE runs ADD COLUMN exit_status INTEGER;
ALTER TABLE runs ADD COLUMN undoes INTEGER;
ALTER TABLE journal ADD COLUMN kind TEXT NOT NULL DEFAULT 'label'
  CHECK (kind IN ('label', 'create', 'purge'));
)sql";

// What version 4 adds: who names a file (referrers.h). One B-tree keyed by
// file id and head, and nothing else: a name moved elsewhere with its file
// id kept, which is what KEYMEND does, changes no row. No foreign key: its
// check on each purge would read the whole table; the purge removes the
// file's rows itself.
const char kSchemaReferrers[] = R"sql(
CREATE TABLE altrefs (
  fileid TEXT NOT NULL,
  head   INTEGER NOT NULL,
  PRIMARY KEY (fileid, head)
) WITHOUT ROWID;
)sql";

// Each step brings a catalog of the version before it to its own version:
// its SQL, then, when it brings forward a catalog that holds files, `fill`
// (nullptr: nothing) puts into its new tables what the files already say.
struct Step {
  int version;
  const char* sql;
  Error (*fill)(Connection& connection);
};
constexpr Step kSteps[] = {
    {kSchemaVersionBeforeRunLife, kSchemaJournal, nullptr},
    {kSchemaVersionBeforeReferrers, kSchemaRunLife, nullptr},
    {kSchemaVersion, kSchemaReferrers, &ReferrerIndex::Fill},
};

// Runs the steps after `from`, with their fills when `fill`, and sets the
// version. A failure of the SQL of a step is a table or column of a later
// version already there: 59. REQUIRES: inside a write transaction.
Error StepsAfter(Connection& c, int from, bool fill) {
  auto failed = [&c](int rc) {
    return c.Failed(rc, "bring the catalog forward to version " + std::to_string(kSchemaVersion),
                    SqliteContext::kSchemaCheck);
  };
  for (const Step& step : kSteps) {
    if (step.version <= from) continue;
    if (int rc = sqlite3_exec(c.db, step.sql, nullptr, nullptr, nullptr)) return failed(rc);
    if (fill && step.fill != nullptr) {
      if (Error e = step.fill(c); !e.ok()) return e;
    }
  }
  const std::string version = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
  if (int rc = sqlite3_exec(c.db, version.c_str(), nullptr, nullptr, nullptr)) return failed(rc);
  return Ok();
}

// True for a version before kSchemaVersion that BringForward takes.
bool IsVersionBefore(int version) {
  return version == kSchemaVersionBeforeReferrers || version == kSchemaVersionBeforeRunLife ||
         version == kSchemaVersionBeforeJournal;
}

// PRAGMA user_version into *version. Returns the SQLite result code.
int ReadUserVersion(sqlite3* db, int* version) {
  Statement s;
  int rc = s.Prepare(db, "PRAGMA user_version");
  if (rc == SQLITE_OK) rc = s.Step(StoreOp::kRead);
  if (rc != SQLITE_ROW) return rc;
  *version = static_cast<int>(s.Int(0));
  return SQLITE_OK;
}

}  // namespace

Error CreateTables(Connection& connection) {
  if (int rc = sqlite3_exec(connection.db, kSchemaBase, nullptr, nullptr, nullptr)) {
    return connection.Failed(rc, "create schema");
  }
  // A new catalog holds no file: nothing to fill.
  return StepsAfter(connection, kSchemaVersionBeforeJournal, false);
}

Error ReadSchemaVersion(Connection& connection, int* version) {
  int found = 0;
  if (int rc = ReadUserVersion(connection.db, &found)) {
    return connection.Failed(rc, "read schema version");
  }
  if (found != kSchemaVersion && !IsVersionBefore(found)) {
    return Fail(err::kFileBad,
                "catalog " + connection.path + ": not a node catalog of this version");
  }
  *version = found;
  return Ok();
}

Error CheckWholePages(Connection& connection, int64_t size) {
  // SQLite only ever writes whole pages.
  Statement page_size;
  int rc = page_size.Prepare(connection.db, "PRAGMA page_size");
  if (rc == SQLITE_OK) rc = page_size.Step(StoreOp::kRead);
  if (rc != SQLITE_ROW) return connection.Failed(rc, "read page size");
  const int64_t page = page_size.Int(0);
  if (page > 0 && size % page != 0) {
    return Fail(err::kFileBad, "catalog " + connection.path + ": cut short (" +
                                   std::to_string(size) + " bytes is not a whole number of pages)");
  }
  return Ok();
}

Error BringForward(Connection& connection, int* version, const std::function<Error()>& check) {
  if (*version == kSchemaVersion || !connection.read_only.empty() ||
      sqlite3_db_readonly(connection.db, "main") == 1) {
    return Ok();
  }
  Transaction t(connection.transactions);
  if (int rc = t.Begin()) return connection.Failed(rc, "begin bringing the catalog forward");
  // Another process may bring it forward at the same time: the version is
  // read again under the write lock, and only one of them adds the tables.
  int now = 0;
  if (int rc = ReadUserVersion(connection.db, &now)) {
    return connection.Failed(rc, "read schema version", SqliteContext::kSchemaCheck);
  }
  if (now != kSchemaVersion) {
    if (!IsVersionBefore(now)) {
      return Fail(err::kFileBad,
                  "catalog " + connection.path + ": not a node catalog of this version");
    }
    if (Error e = StepsAfter(connection, now, true); !e.ok()) return e;
    if (Error e = check(); !e.ok()) return e;
  }
  if (int rc = t.Commit()) return connection.Failed(rc, "commit bringing the catalog forward");
  *version = kSchemaVersion;
  return Ok();
}

}  // namespace nsk
