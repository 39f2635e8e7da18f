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
//   runs      one row per process that changed a label: when, who, which
//             program
//   journal   one row per label change: the run, the time, the file, and
//             items 100 to 104 before and after
//
// PRAGMA user_version is 2 for this layout. A catalog of version 1 (the
// same without runs and journal) is brought forward when a process that
// may write it opens it: both tables and the new version in one
// transaction (BringForward). Any other version is not a catalog.
//
// Catalog::Open refuses a damaged catalog with 59 before it writes
// anything (the journal mode is switched to WAL only after these):
//   1. ReadSchemaVersion: the version must be 1 or 2;
//   2. every part of the catalog prepares its statements, and a table or
//      column that is not there fails the prepare, which the parts report
//      with SqliteContext::kSchemaCheck (host_errors.h): 59;
//   3. CheckWholePages: the file must be a whole number of pages.
// Damage that SQLite only meets later gives 59 from the call that meets it.
#ifndef KEYMEND_NSK_STORE_CATALOG_SCHEMA_H_
#define KEYMEND_NSK_STORE_CATALOG_SCHEMA_H_

#include <cstdint>

#include "nsk/store/connection.h"

namespace nsk {

constexpr int kSchemaVersion = 2;
constexpr int kSchemaVersionBeforeJournal = 1;

// Creates every table of the current version and sets the version.
// REQUIRES: an empty database, inside a write transaction.
Error CreateTables(Connection& connection);

// The catalog's version into *version: kSchemaVersion or
// kSchemaVersionBeforeJournal. Any other version gives 59.
Error ReadSchemaVersion(Connection& connection, int* version);

// 59 when `size`, the catalog's size in bytes before it was opened, is not
// a whole number of pages: the file was cut short. SQLite would read the
// missing bytes as zeros and fail only at the page that holds them.
Error CheckWholePages(Connection& connection, int64_t size);

// Brings a catalog of version 1 forward to version 2 in one transaction,
// and sets *version to 2, when this connection may write it; a reader
// leaves it as it is. Another version is left alone. On error the catalog
// is as it was: tables of version 2 already in a catalog of version 1
// give 59.
Error BringForward(Connection& connection, int* version);

}  // namespace nsk

#endif  // KEYMEND_NSK_STORE_CATALOG_SCHEMA_H_
