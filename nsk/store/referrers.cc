#include "nsk/store/referrers.h"

#include <algorithm>
#include <iterator>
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

// What `altlist` names, as AltFileIdentity gives it, each once and sorted;
// nothing for a label that does not decode.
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

// The file id of an identity: what follows its last dot; a name without a
// dot is its own.
std::string_view FileIdOf(std::string_view identity) {
  const size_t dot = identity.rfind('.');
  return dot == std::string_view::npos ? identity : identity.substr(dot + 1);
}

// The file ids of what `altlist` names, each once and sorted: its rows.
std::vector<std::string> FileIds(const std::string& altlist, const std::string& node_name) {
  std::vector<std::string> ids;
  for (const std::string& name : NamedFiles(altlist, node_name)) {
    ids.emplace_back(FileIdOf(name));
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

constexpr char kInsert[] = "INSERT OR IGNORE INTO altrefs (fileid, head) VALUES (?1, ?2)";

// Inserts a row of `head` for each of `ids` with `insert`, a statement of
// kInsert.
Error InsertRows(Connection& c, Statement& insert, int64_t head,
                 const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    ScopedReset reset(insert);
    insert.BindView(1, id);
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
  return InsertRows(c_, insert_, head, FileIds(altlist, node_name_));
}

constexpr char kRemove[] = "DELETE FROM altrefs WHERE fileid = ?1 AND head = ?2";

Error ReferrerIndex::Replace(int64_t head, const std::string& before, const std::string& after) {
  if (!kKeepIndex) return Ok();
  if (!indexed_) return NotIndexed();
  const std::vector<std::string> old_ids = FileIds(before, node_name_);
  const std::vector<std::string> new_ids = FileIds(after, node_name_);
  // Only the rows of file ids that come or go. Names moved to another
  // place with their file ids kept, which is what KEYMEND does, leave every
  // row as it is.
  std::vector<std::string> gone, come;
  std::set_difference(old_ids.begin(), old_ids.end(), new_ids.begin(), new_ids.end(),
                      std::back_inserter(gone));
  std::set_difference(new_ids.begin(), new_ids.end(), old_ids.begin(), old_ids.end(),
                      std::back_inserter(come));
  if (Error e = RemoveRows(head, gone); !e.ok()) return e;
  return InsertRows(c_, insert_, head, come);
}

Error ReferrerIndex::Remove(int64_t head, const std::string& altlist) {
  if (!kKeepIndex) return Ok();
  if (!indexed_) return NotIndexed();
  return RemoveRows(head, FileIds(altlist, node_name_));
}

Error ReferrerIndex::RemoveRows(int64_t head, const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    ScopedReset reset(remove_);
    remove_.BindView(1, id);
    remove_.Bind(2, head);
    const int rc = remove_.Step(StoreOp::kWrite);
    if (rc != SQLITE_DONE) {
      return c_.Failed(rc, "index the label of file row " + std::to_string(head));
    }
  }
  return Ok();
}

// The candidates in the order of the key: by head, which is the order the
// files were made.
constexpr char kCandidates[] =
    "SELECT f.volume, f.subvolume, f.fileid, f.altlist FROM altrefs AS a "
    "JOIN files AS f ON f.id = a.head WHERE a.fileid = ?1 ORDER BY a.head";

Error ReferrerIndex::Find(const std::string& name, size_t limit, bool reuse,
                          std::vector<std::string>* heads) {
  std::string identity = AltFileIdentity(name, node_name_);
  const ReadSnapshot::Clock::time_point now = ReadSnapshot::Clock::now();
  auto kept = answers_.find(identity);
  if (reuse && kept != answers_.end()) {
    const Answer& a = kept->second;
    if (a.limit == limit && a.reads_superseded == c_.reads_superseded &&
        now - a.as_of <= ReadSnapshot::kMaxAge) {
      *heads = a.heads;
      return Ok();
    }
  }
  // A read inside the snapshot sees the node as it was when the snapshot
  // began; a read on its own, as it is now.
  const ReadSnapshot::Clock::time_point as_of =
      c_.snapshot.open() ? c_.snapshot.started() : now;
  Error e = indexed_ ? FindByIndex(name, identity, limit, heads)
                     : FindByReading(identity, limit, heads);
  if (!e.ok()) return e;
  if (kept == answers_.end()) {
    if (answers_.size() == kAnswersKept) answers_.clear();
    kept = answers_.emplace(std::move(identity), Answer()).first;
  }
  Answer& a = kept->second;
  a.limit = limit;
  a.as_of = as_of;
  a.reads_superseded = c_.reads_superseded;
  a.heads = *heads;
  return Ok();
}

Error ReferrerIndex::FindByIndex(const std::string& name, const std::string& identity,
                                 size_t limit, std::vector<std::string>* heads) {
  Statement& s = candidates_;
  ScopedReset reset(s);
  const std::string_view id = FileIdOf(identity);
  s.BindView(1, id);
  std::vector<std::string> found;
  int rc = SQLITE_DONE;
  while (found.size() < limit && (rc = s.Step(StoreOp::kRead)) == SQLITE_ROW) {
    // A candidate names a file of that file id; its label says whether
    // this one.
    s.BlobInto(3, &altlist_);
    const std::vector<std::string> names = NamedFiles(altlist_, node_name_);
    if (std::binary_search(names.begin(), names.end(), identity)) {
      found.push_back(s.Text(0) + "." + s.Text(1) + "." + s.Text(2));
    }
  }
  if (found.size() < limit && rc != SQLITE_DONE) {
    return c_.Failed(rc, "find the files naming " + name);
  }
  // Catalog order: the parts compare as the joined names do, since a dot
  // sorts before every character a part may hold.
  std::sort(found.begin(), found.end());
  *heads = std::move(found);
  return Ok();
}

constexpr char kAllLabels[] =
    "SELECT volume, subvolume, fileid, altlist, id FROM files ORDER BY volume, subvolume, fileid";

Error ReferrerIndex::FindByReading(const std::string& identity, size_t limit,
                                   std::vector<std::string>* heads) {
  ScopedReset reset(all_labels_);
  std::vector<std::pair<int64_t, std::string>> found;  // id, name; in catalog order
  int rc;
  while ((rc = all_labels_.Step(StoreOp::kRead)) == SQLITE_ROW) {
    all_labels_.BlobInto(3, &altlist_);
    const std::vector<std::string> names = NamedFiles(altlist_, node_name_);
    if (std::binary_search(names.begin(), names.end(), identity)) {
      found.emplace_back(all_labels_.Int(4), all_labels_.Text(0) + "." + all_labels_.Text(1) +
                                                 "." + all_labels_.Text(2));
    }
  }
  if (rc != SQLITE_DONE) return c_.Failed(rc, "read labels");
  if (limit == 0) {
    found.clear();
  } else if (found.size() > limit) {
    // The first files made, as the index answers; still in catalog order.
    std::vector<int64_t> ids;
    for (const auto& f : found) ids.push_back(f.first);
    std::nth_element(ids.begin(), ids.begin() + static_cast<ptrdiff_t>(limit - 1), ids.end());
    const int64_t last = ids[limit - 1];
    std::erase_if(found, [last](const auto& f) { return f.first > last; });
  }
  heads->clear();
  for (auto& f : found) heads->push_back(std::move(f.second));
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
    if (Error e = InsertRows(c, insert, labels.Int(0), FileIds(altlist, node_name)); !e.ok()) {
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
      {&candidates_, indexed_ ? kCandidates : nullptr},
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
