#include "nsk/store/referrers.h"

#include <algorithm>
#include <utility>

#include "nsk/format/alt_key_list.h"
#include "nsk/store/catalog_schema.h"

namespace nsk {
namespace {

// The one build that leaves the index alone is a benchmark's
// (bench/CMakeLists.txt, keymend_without_referrers): the same keymend
// without the cost of keeping it, to measure that cost.
#ifdef KEYMEND_WITHOUT_REFERRERS
constexpr bool kKeepIndex = false;
#else
constexpr bool kKeepIndex = true;
#endif

// What `altlist` names, as altrefs.name, each once and sorted; nothing for
// a label that does not decode.
std::vector<std::string> NamedFiles(const std::string& altlist, const std::string& node_name) {
  AltKeyList list;
  if (!DecodeAltKeyList(altlist, &list).empty()) return {};
  std::vector<std::string> names;
  names.reserve(list.files.size());
  for (const std::string& file : list.files) names.push_back(AltFileIdentity(file, node_name));
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

constexpr char kInsert[] = "INSERT OR IGNORE INTO altrefs (name, head) VALUES (?1, ?2)";

// Inserts a row of `head` for each of `names` with `insert`, a statement
// of kInsert.
Error InsertRows(Connection& c, Statement& insert, int64_t head,
                 const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    ScopedReset reset(insert);
    insert.BindView(1, name);
    insert.Bind(2, head);
    const int rc = insert.Step(StoreOp::kWrite);
    if (rc != SQLITE_DONE) {
      return c.Failed(rc, "index the label of file row " + std::to_string(head));
    }
  }
  return Ok();
}

}  // namespace

Error ReferrerIndex::NotIndexed() const {
  // Only a catalog of this version is written; one from before the table is
  // brought forward first, or opened read-only.
  return Fail(err::kFileBad, "catalog " + c_.path + ": no index of who names a file");
}

Error ReferrerIndex::Add(int64_t head, const std::string& altlist) {
  if (!kKeepIndex) return Ok();
  if (!indexed_) return NotIndexed();
  return InsertRows(c_, insert_, head, NamedFiles(altlist, node_name_));
}

constexpr char kRemove[] = "DELETE FROM altrefs WHERE head = ?1";

Error ReferrerIndex::Replace(int64_t head, const std::string& before, const std::string& after) {
  if (!kKeepIndex) return Ok();
  if (!indexed_) return NotIndexed();
  std::vector<std::string> names = NamedFiles(after, node_name_);
  // New keys, or the same names in another order or case, leave the rows
  // as they are.
  if (names == NamedFiles(before, node_name_)) return Ok();
  {
    ScopedReset reset(remove_);
    remove_.Bind(1, head);
    const int rc = remove_.Step(StoreOp::kWrite);
    if (rc != SQLITE_DONE) {
      return c_.Failed(rc, "index the label of file row " + std::to_string(head));
    }
  }
  return InsertRows(c_, insert_, head, names);
}

constexpr char kFind[] =
    "SELECT f.volume, f.subvolume, f.fileid FROM altrefs AS a JOIN files AS f ON f.id = a.head "
    "WHERE a.name = ?1 ORDER BY f.volume, f.subvolume, f.fileid";

Error ReferrerIndex::Find(const std::string& name, std::vector<std::string>* heads) {
  const std::string identity = AltFileIdentity(name, node_name_);
  if (!indexed_) return FindByReading(identity, heads);
  ScopedReset reset(find_);
  find_.BindView(1, identity);
  std::vector<std::string> found;
  int rc;
  while ((rc = find_.Step(StoreOp::kRead)) == SQLITE_ROW) {
    found.push_back(find_.Text(0) + "." + find_.Text(1) + "." + find_.Text(2));
  }
  if (rc != SQLITE_DONE) return c_.Failed(rc, "find the files naming " + name);
  *heads = std::move(found);
  return Ok();
}

constexpr char kAllLabels[] =
    "SELECT volume, subvolume, fileid, altlist FROM files ORDER BY volume, subvolume, fileid";

Error ReferrerIndex::FindByReading(const std::string& identity, std::vector<std::string>* heads) {
  ScopedReset reset(all_labels_);
  std::vector<std::string> found;
  std::string altlist;
  int rc;
  while ((rc = all_labels_.Step(StoreOp::kRead)) == SQLITE_ROW) {
    all_labels_.BlobInto(3, &altlist);
    const std::vector<std::string> names = NamedFiles(altlist, node_name_);
    if (std::binary_search(names.begin(), names.end(), identity)) {
      found.push_back(all_labels_.Text(0) + "." + all_labels_.Text(1) + "." + all_labels_.Text(2));
    }
  }
  if (rc != SQLITE_DONE) return c_.Failed(rc, "read labels");
  *heads = std::move(found);
  return Ok();
}

constexpr char kNodeName[] = "SELECT name FROM node WHERE id = 1";
constexpr char kEveryLabel[] = "SELECT id, altlist FROM files";

Error ReferrerIndex::Fill(Connection& c) {
  Statement node, labels, insert;
  for (auto [statement, sql] : {std::pair{&node, kNodeName}, std::pair{&labels, kEveryLabel},
                                std::pair{&insert, kInsert}}) {
    if (int rc = statement->Prepare(c.db, sql)) {
      return c.Failed(rc, "prepare", SqliteContext::kSchemaCheck);
    }
  }
  int rc = node.Step(StoreOp::kRead);
  if (rc == SQLITE_DONE)
    return Fail(err::kFileBad, "catalog " + c.path + ": node settings missing");
  if (rc != SQLITE_ROW) return c.Failed(rc, "read node settings");
  const std::string node_name = node.Text(0);
  node.Reset();
  std::string altlist;
  while ((rc = labels.Step(StoreOp::kRead)) == SQLITE_ROW) {
    labels.BlobInto(1, &altlist);
    if (Error e = InsertRows(c, insert, labels.Int(0), NamedFiles(altlist, node_name)); !e.ok()) {
      return e;
    }
  }
  if (rc != SQLITE_DONE) return c.Failed(rc, "read labels");
  return Ok();
}

Error ReferrerIndex::Prepare(int schema_version, const std::string& node_name) {
  node_name_ = node_name;
  indexed_ = schema_version > kSchemaVersionBeforeReferrers;
  const struct {
    Statement* statement;
    const char* sql;
  } statements[] = {
      {&insert_, indexed_ ? kInsert : nullptr},
      {&remove_, indexed_ ? kRemove : nullptr},
      {&find_, indexed_ ? kFind : nullptr},
      {&all_labels_, indexed_ ? nullptr : kAllLabels},
  };
  for (const auto& s : statements) {
    if (s.sql == nullptr) continue;
    const int rc = s.statement->Prepare(c_.db, s.sql);
    // A table or column that is not there: the catalog is damaged.
    if (rc != SQLITE_OK) return c_.Failed(rc, "prepare", SqliteContext::kSchemaCheck);
  }
  return Ok();
}

}  // namespace nsk
