// What an open catalog holds: its connection, the parts that share it, and
// the statements of catalog.cc. Private to the catalog's own files
// (catalog.cc, catalog_open.cc); nothing else includes it.
#ifndef KEYMEND_NSK_STORE_CATALOG_REP_H_
#define KEYMEND_NSK_STORE_CATALOG_REP_H_

#include <cstdint>
#include <string>

#include "nsk/store/catalog.h"
#include "nsk/store/connection.h"
#include "nsk/store/file_pages.h"
#include "nsk/store/journal.h"
#include "nsk/store/read_snapshot.h"
#include "nsk/store/records.h"
#include "nsk/store/referrers.h"
#include "nsk/store/sql.h"

namespace nsk {

struct Catalog::Rep {
  Connection c;
  FilePages pages{&c};
  Records records{&c};
  // The parts whose statements depend on the catalog's version
  // (PrepareOfVersion).
  Journal journal{&c};
  ReferrerIndex referrers{&c};
  int schema_version = 0;
  std::string node_name;

  // The statements of this file, each beside the function that runs it.
  Statement read_node;
  Statement add_volume, list_volumes, get_volume;
  Statement get_file, get_type, get_altlist, insert_file, copy_file, delete_file, update_altlist;

  // Prepares every statement of the catalog but the journal's and the
  // referrers'. 59 when a table or column is missing.
  Error Prepare();
  // Prepares the journal's and the referrers' statements for a catalog of
  // `version`. 59 when a table or column is missing.
  Error PrepareOfVersion(int version);
  Error ReadSettings(NodeSettings* settings);

  // The catalog's key of `name`. The name asked last is not split again:
  // a caller asks for a file's type and then its label.
  Error Key(const std::string& name, FileKey* key);
  std::string last_key_name;
  FileKey last_key;

  // GetFileType of a key, read at `now`.
  Error FileType(const FileKey& key, ReadSnapshot::Clock::time_point now, int16_t* file_type,
                 int16_t* file_code);

  Error Insert(const FileEntry& entry);
  // The row id of the file `key` into *id, its row into *entry (each when
  // passed). 11 when it is missing.
  Error FindFile(const FileKey& key, int64_t* id, FileEntry* entry);
  // Begins `t`, the write of the file `key`, and reads the file as stored
  // into *id and *entry; then `check` (when passed) decides whether the
  // write goes on. The page's row of the file is forgotten first: whatever
  // comes of the write, the next read asks the store. 11 when the file is
  // missing, the error of `check`, or the store's.
  Error BeginFileWrite(const FileKey& key, Transaction& t, const FileCheck& check, int64_t* id,
                       FileEntry* entry);
  // Inserts `entry`, journals its label (when it has one) at *place and
  // indexes the names it records, in the open write transaction.
  Error InsertJournaled(const FileEntry& entry, Journal::Place* place);

  // `e`, a write's failure in the store itself (not a refusal): the run
  // ends with a write error.
  Error StoreFailed(Error e) {
    write_failed = true;
    return e;
  }
  bool write_failed = false;
};

}  // namespace nsk

#endif  // KEYMEND_NSK_STORE_CATALOG_REP_H_
