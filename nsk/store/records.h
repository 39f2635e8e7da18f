// The records of entry-sequenced files (the OUT files of a process), in the
// catalog's records table: one row per record, keyed by the file's row id
// and its number, 1, 2, ... in the order written (catalog_schema.h).
//
// A record goes with its file: the table's foreign key removes the records
// with the file (ON DELETE CASCADE), and Catalog::CopyFile copies them with
// Copy(). Only an entry-sequenced file has records: appending to or
// reading any other file gives 2.
#ifndef KEYMEND_NSK_STORE_RECORDS_H_
#define KEYMEND_NSK_STORE_RECORDS_H_

#include <cstdint>
#include <functional>
#include <string>

#include "nsk/store/catalog.h"
#include "nsk/store/connection.h"

namespace nsk {

class Records {
 public:
  // REQUIRES: `connection` outlives this object.
  explicit Records(Connection* connection) : c_(*connection) {}
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;

  // Prepares the statements. 59 when the tables are damaged.
  Error Prepare();

  // Appends `record` to file `key` in a write transaction of its own,
  // durable when this returns 0. 11 missing; 2 when the file is not
  // entry-sequenced.
  Error Append(const FileKey& key, const std::string& record);

  // Calls `visit` with every record of file `key`, oldest first, while it
  // returns true. Records are read kPageRows at a time, and no statement is
  // open while `visit` runs. 11 missing; 2 when the file is not
  // entry-sequenced.
  Error Read(const FileKey& key, const std::function<bool(const std::string&)>& visit);

  // Copies every record of the file with row id `from` to the file with
  // row id `to`, named `to_name` in a message. REQUIRES: inside the
  // caller's write transaction.
  Error Copy(int64_t from, int64_t to, const std::string& to_name);

 private:
  // The row id of file `key` into *id: 11 when it is missing, 2 when it
  // is not entry-sequenced.
  Error FindEntrySequenced(const FileKey& key, int64_t* id);

  Connection& c_;
  Statement find_, append_, read_, copy_;
};

}  // namespace nsk

#endif  // KEYMEND_NSK_STORE_RECORDS_H_
