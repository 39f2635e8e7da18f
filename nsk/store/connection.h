// One connection to a node's catalog.db, and what every part of the catalog
// does with it. The catalog (catalog.cc) opens it and lends it to its
// parts: the schema (catalog_schema.h), the pages of a search
// (file_pages.h), the records (records.h) and the journal (journal.h).
//
//   opening   Open() connects with the settings of docs/CATALOG.md
//             (*Connection settings*), read-only when read_only says why
//             this process may not write; UseWal() switches the journal
//             to WAL only once the file is known to be a catalog, because
//             switching writes its header.
//   failing   Failed() turns an SQLite result into an Error that names the
//             catalog, through the one table of host errors.
//   writing   every write calls StartWriting() first: it ends the read
//             snapshot, so that the write runs in its own transaction on
//             the current state, and refuses with 48 on a read-only
//             catalog. A write that reads first runs in a Transaction
//             (sql.h) on `transactions`.
//   reading   every read calls snapshot.Use() first (read_snapshot.h);
//             Recent() answers the lookups of a name from the rows of the
//             last page a search read (recent_files.h); FindByKey answers a
//             name the open snapshot is known not to hold without a
//             statement (absent_names.h).
//
// Not safe to use from two threads at once, as the Catalog it serves.
#ifndef KEYMEND_NSK_STORE_CONNECTION_H_
#define KEYMEND_NSK_STORE_CONNECTION_H_

#include <sqlite3.h>

#include <string>

#include "nsk/store/absent_names.h"
#include "nsk/store/catalog.h"
#include "nsk/store/host_errors.h"
#include "nsk/store/lock_wait.h"
#include "nsk/store/read_snapshot.h"
#include "nsk/store/recent_files.h"
#include "nsk/store/sql.h"

namespace nsk {

// Rows a read that goes in pages takes per statement: names of
// ForEachFile, records, runs and journal entries. Each page is a statement
// of its own, reset before the caller sees a row, so no statement stays
// open across a caller's work.
constexpr int kPageRows = 64;

struct Connection {
  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens catalog.db at `catalog_path`, read-only when read_only is set;
  // the journal mode stays as the file has it.
  Error Open(const std::string& catalog_path, const CatalogOptions& options);

  // Switches the journal to WAL; a read-only connection leaves the file's
  // own mode. REQUIRES: the file is known to be a catalog.
  Error UseWal();

  // Prepares the statements of the read snapshot and of write transactions.
  Error PrepareShared();
  // Prepares what FindByKey needs besides its caller's statement: 59 when
  // the files table is damaged.
  Error PrepareLookups();

  // The Error for SQLite result `code` while doing `what`:
  // "catalog PATH: what: SQLite's message".
  Error Failed(int code, const std::string& what,
               SqliteContext context = SqliteContext::kAny) const {
    return SqlError(db, code, "catalog " + path + ": " + what, context);
  }

  // 0, or 48 naming the catalog as read-only.
  Error Writable() const;

  // What every write does first: ends the read snapshot (a write runs in
  // its own transaction, on the current state), then Writable().
  Error StartWriting() {
    snapshot.End();
    ++reads_superseded;
    return Writable();
  }

  // The file `key` from the rows of the last page a search read, when they
  // are recent enough; nullptr otherwise.
  const FileEntry* Recent(const FileKey& key) { return Recent(key, ReadSnapshot::Clock::now()); }
  const FileEntry* Recent(const FileKey& key, ReadSnapshot::Clock::time_point now) {
    return recent.Find(key, now, ReadSnapshot::kMaxAge);
  }

  // The same for a name in the rows' own form, as a search handed it out
  // (RecentFiles::FindByName): nullptr sends the caller to Recent by key.
  const FileEntry* RecentByName(std::string_view name, ReadSnapshot::Clock::time_point now) {
    return recent.FindByName(name, now, ReadSnapshot::kMaxAge);
  }

  // Ends the snapshot and forgets the page's rows: the next read reads the
  // current state.
  void EndReading() {
    snapshot.End();
    recent.Clear();
    ++reads_superseded;
  }

  // What FindByKey's 11 says: "no file NAME", or nothing for a caller that
  // only acts on the code (a dry run asks for many names that are not there,
  // and a message would be put together for each).
  enum class Missing { kNamed, kUnnamed };

  // Steps `s`, a statement of one row by volume, subvolume and fileid as
  // ?1, ?2 and ?3, to the row of `key`, which is then there to read: 11
  // when there is none. `key` is bound without a copy: the caller keeps it,
  // and resets `s` (a ScopedReset), until done. Inside an open snapshot, a
  // name found missing teaches `absent` the stretch of names around it that
  // the snapshot does not hold, and a name in that stretch is answered 11
  // without stepping `s`.
  Error FindByKey(Statement& s, const FileKey& key, Missing missing = Missing::kNamed);

  sqlite3* db = nullptr;
  std::string path;  // of catalog.db
  // Why this process may not write the catalog; empty when it may.
  std::string read_only;
  LockWait lock_wait;
  ReadSnapshot snapshot;
  RecentFiles recent;
  // Counts the writes and EndReading calls: an answer a part keeps from a
  // read (referrers.h) is not used once this has moved on since the read,
  // so that this process's own writes are always seen.
  uint64_t reads_superseded = 0;
  AbsentNames absent;
  Transaction::Statements transactions;

 private:
  // True while reads run in the open snapshot: its transaction is still
  // there (a failed statement may have ended it).
  bool InSnapshot() const { return snapshot.open() && !sqlite3_get_autocommit(db); }
  // After `key` was found missing in the open snapshot: learns up to which
  // name nothing follows it there.
  void LearnAbsent(const FileKey& key);

  Statement next_name_;
  FileKey next_key_;  // LearnAbsent's scratch
};

}  // namespace nsk

#endif  // KEYMEND_NSK_STORE_CONNECTION_H_
