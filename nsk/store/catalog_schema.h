// The catalog's tables, their versions, and the checks that refuse a file
// that is not a catalog of ours. docs/CATALOG.md gives the tables column by
// column; in short:
//
//   node      one row: node name, OS version words, default volume/subvolume
//   volumes   one row per disk volume
//   files     one row per file: its name in three columns (volume,
//             subvolume, fileid; unique together, which is also the order
//             every listing uses), file type and code, owner, security,
//             and items 100 to 104 as one blob
//   records   the records of entry-sequenced files, by file and sequence
//   runs      one row per process that changed a label: when it began,
//             who, which program with which command line, its process, how
//             it ended, and the run an undo undoes
//   journal   one row per change of a label, and per label that came or
//             went with its file: the run, the time, the file, the kind,
//             and items 100 to 104 before and after
//   altrefs   one row per file a label names and head file naming it: who
//             names a file (referrers.h)
//
// PRAGMA user_version is 4 for this layout. A catalog of version 1 (no runs
// and journal), 2 (runs and journal without a run's life and the kind of
// a change) or 3 (no altrefs) is brought forward when a process that may
// write it opens it: every step after its version and the new version in
// one transaction (BringForward). Any other version is not a catalog.
//
// Catalog::Open refuses a damaged catalog with 59 before it writes
// anything (the journal mode is switched to WAL only after these):
//   1. ReadSchemaVersion: the version must be 1, 2, 3 or 4;
//   2. every part of the catalog prepares its statements, and a table or
//      column that is not there fails the prepare, which the parts report
//      with SqliteContext::kSchemaCheck (host_errors.h): 59;
//   3. CheckWholePages: the file must be a whole number of pages.
// Damage that SQLite only meets later gives 59 from the call that meets it.
#ifndef KEYMEND_NSK_STORE_CATALOG_SCHEMA_H_
#define KEYMEND_NSK_STORE_CATALOG_SCHEMA_H_

#include <cstdint>
#include <functional>

#include "nsk/store/connection.h"

namespace nsk {

constexpr int kSchemaVersion = 4;
constexpr int kSchemaVersionBeforeReferrers = 3;
constexpr int kSchemaVersionBeforeRunLife = 2;
constexpr int kSchemaVersionBeforeJournal = 1;

// Creates every table of the current version and sets the version.
// REQUIRES: an empty database, inside a write transaction.
Error CreateTables(Connection& connection);

// The catalog's version into *version: kSchemaVersion, or one of the
// three before it. Any other version gives 59.
Error ReadSchemaVersion(Connection& connection, int* version);

// 59 when `size`, the catalog's size in bytes before it was opened, is not
// a whole number of pages: the file was cut short. SQLite would read the
// missing bytes as zeros and fail only at the page that holds them.
Error CheckWholePages(Connection& connection, int64_t size);

// Brings a catalog of version 1, 2 or 3 forward to kSchemaVersion in one
// transaction, and sets *version to it, when this connection may write it;
// a reader leaves it as it is. `check` runs inside that transaction once
// the steps are done, and its error refuses the catalog: the parts of the
// catalog prepare their statements of the new version there, so that a
// table the steps do not touch and that is missing refuses the catalog
// before anything is written. On error the catalog is as it was: tables
// or columns of a later version already in the catalog give 59.
Error BringForward(Connection& connection, int* version, const std::function<Error()>& check);

}  // namespace nsk

#endif  // KEYMEND_NSK_STORE_CATALOG_SCHEMA_H_
