/*
 * Stores and reads the records of entry-sequenced files through four prepared statements on the
 * shared Connection, so Prepare must run first. FindEntrySequenced turns a key into the file's row
 * id and checks its type, for both Append and Read. Append holds its own write transaction. Read
 * fetches records in pages through the read snapshot, and Copy runs inside the caller's
 * transaction.
 */
#include "nsk/store/records.h"

#include <utility>
#include <vector>

namespace nsk {

constexpr char kFind[] =
    "SELECT id, file_type FROM files WHERE volume = ?1 AND subvolume = ?2 AND fileid = ?3";

Error Records::FindEntrySequenced(const FileKey& key, int64_t* id) {
  ScopedReset reset(find_);
  if (Error e = c_.FindByKey(find_, key); !e.ok()) return e;
  // Column 1 of kFind is file_type, and column 0 is the row id used as the records' file column.
  if (find_.Int(1) != sys::file_type::kEntrySequenced) {
    return Fail(err::kNotAllowedOnType, key.Name() + " is not entry-sequenced");
  }
  *id = find_.Int(0);
  return Ok();
}

// The next number is read and written under the write lock of the
// transaction, so two writers never take the same one.
constexpr char kAppend[] =
    "INSERT INTO records (file, seq, data) "
    "SELECT ?1, COALESCE(MAX(seq), 0) + 1, ?2 FROM records WHERE file = ?1";

Error Records::Append(const FileKey& key, const std::string& record) {
  if (Error e = c_.StartWriting(); !e.ok()) return e;
  Transaction t(c_.transactions);
  if (int rc = t.Begin()) return c_.Failed(rc, "begin");
  int64_t id = 0;
  // The lookup runs inside the write transaction, so the row id and type are the ones the insert
  // will see.
  if (Error e = FindEntrySequenced(key, &id); !e.ok()) return e;
  {
    ScopedReset reset(append_);
    append_.Bind(1, id);
    append_.BindBlob(2, record);
    const int rc = append_.Step(StoreOp::kWrite);
    if (rc != SQLITE_DONE) return c_.Failed(rc, "append to " + key.Name());
  }
  if (int rc = t.Commit()) return c_.Failed(rc, "commit");
  return Ok();
}

constexpr char kRead[] =
    "SELECT seq, data FROM records WHERE file = ?1 AND seq > ?2 ORDER BY seq LIMIT ?3";

Error Records::Read(const FileKey& key, const std::function<bool(const std::string&)>& visit) {
  c_.snapshot.Use();
  int64_t id = 0;
  if (Error e = FindEntrySequenced(key, &id); !e.ok()) return e;
  // Sequence numbers start at 1, so seq > 0 selects the first page from the start of the file.
  int64_t last = 0;
  std::vector<std::pair<int64_t, std::string>> page;
  do {
    page.clear();
    // Use() is called again before each page because the time spent in visit can push the snapshot
    // past kMaxAge.
    c_.snapshot.Use();
    {
      ScopedReset reset(read_);
      read_.Bind(1, id);
      read_.Bind(2, last);
      read_.Bind(3, int64_t{kPageRows});
      int rc;
      while ((rc = read_.Step(StoreOp::kRead)) == SQLITE_ROW) {
        page.emplace_back(read_.Int(0), read_.Blob(1));
      }
      if (rc != SQLITE_DONE) return c_.Failed(rc, "read records of " + key.Name());
    }
    for (const auto& [seq, data] : page) {
      if (!visit(data)) return Ok();
      // last advances only after visit accepts a record, and the next page then starts just past
      // it.
      last = seq;
    }
  } while (page.size() == static_cast<size_t>(kPageRows));
  return Ok();
}

// The sequence numbers are copied unchanged, so the copy keeps the source's numbering and order.
constexpr char kCopy[] =
    "INSERT INTO records (file, seq, data) SELECT ?2, seq, data FROM records WHERE file = ?1";

Error Records::Copy(int64_t from, int64_t to, const std::string& to_name) {
  ScopedReset reset(copy_);
  copy_.Bind(1, from);
  copy_.Bind(2, to);
  const int rc = copy_.Step(StoreOp::kWrite);
  if (rc != SQLITE_DONE) return c_.Failed(rc, "copy records to " + to_name);
  return Ok();
}

Error Records::Prepare() {
  const struct {
    Statement* statement;
    const char* sql;
  } statements[] = {{&find_, kFind}, {&append_, kAppend}, {&read_, kRead}, {&copy_, kCopy}};
  for (const auto& s : statements) {
    const int rc = s.statement->Prepare(c_.db, s.sql);
    // A table or column that is not there: the catalog is damaged.
    if (rc != SQLITE_OK) return c_.Failed(rc, "prepare", SqliteContext::kSchemaCheck);
  }
  return Ok();
}

}  // namespace nsk
