// The catalog on SQLite: this file owns the node's volumes and its files
// with their labels. The rest lives in parts of its own, on the one
// connection they share (connection.h):
//
//   catalog_rep.h     what an open catalog holds (Catalog::Rep)
//   catalog_open.cc   opening and creating a node, reading its settings
//   catalog_schema.h  the tables and their versions, the checks that refuse
//                     a damaged catalog, bringing version 1 forward
//   file_pages.h      the pages of a search: NextFiles, ForEachFile
//   records.h         the records of entry-sequenced files
//   journal.h         the journal of label changes
//   referrers.h       who names a file: the index every label write keeps
//
// The public methods of the parts forward to them.
//
// A catalog this process may not write (the file or its directory) is
// opened read-only: nothing is written on opening, and every write fails
// with 48 before it reaches SQLite.
//
// Every statement is prepared once when the catalog opens (Rep::Prepare,
// at the end of this file, called by catalog_open.cc) and reset after each use. Writes that read
// before they write (create, copy, label change) run in a Transaction
// (sql.h). Each page of a search begins a read transaction that the reads
// after it share until a write or a small bound in time ends it
// (read_snapshot.h); the rows of that page answer the lookups of its names
// that follow (recent_files.h). Every write ends that transaction first
// and so sees the current state.
#include "nsk/store/catalog.h"

#include "nsk/format/alt_key_list.h"
#include "nsk/format/file_security.h"
#include "nsk/store/catalog_rep.h"
#include "nsk/store/catalog_schema.h"

namespace nsk {

Catalog::Catalog(std::unique_ptr<Rep> rep) : rep_(std::move(rep)) {}
Catalog::~Catalog() = default;

// Returns a copy of the connection's path, so the caller's string stays valid after the catalog is
// gone.
std::string Catalog::path() const { return rep_->c.path; }

// Built from the catalog's own settings_ copy, not from the connection, so it costs no statement.
NameDefaults Catalog::Defaults() const {
  return NameDefaults{settings_.node_name, settings_.default_volume, settings_.default_subvolume};
}

// The wait is installed on the shared connection handle, so it applies to every statement of every
// part of the catalog.
void Catalog::SetBusyTimeout(int milliseconds) {
  rep_->c.lock_wait.Install(rep_->c.db, milliseconds);
}

// The connection keeps a non-empty read_only value when it was opened read-only; an empty one
// means writes may go on.
bool Catalog::read_only() const { return !rep_->c.read_only.empty(); }

Error Catalog::CheckWritable() const { return rep_->c.Writable(); }

// ---- Names -----------------------------------------------------------------

Error Catalog::Rep::Key(const std::string& name, FileKey* key) {
  // A repeat of the last name converted is answered from the cache. Only the full-name path below
  // fills it, so last_key always belongs to last_key_name. The empty test stops an empty name from
  // matching the unfilled cache.
  if (!last_key_name.empty() && name == last_key_name) {
    *key = last_key;
    return Ok();
  }
  // Fast path: a full name whose node is absent or equals node_name ignoring case. Each part is
  // upper-cased into the key, so "$data.sub.f" gives "$DATA", "SUB" and "F".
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
  // Slow path for every other name: more than 64 characters, a part SplitName cannot give in exact
  // mode, any empty part, or a subvolume starting with '#' is refused as kIllegalName.
  NameParts parts;
  if (name.size() > 64 ||
      SplitName(name.data(), static_cast<int16_t>(name.size()), NameMode::kExact, &parts) != 0 ||
      parts.volume.empty() || parts.subvolume.empty() || parts.file.empty() ||
      parts.subvolume[0] == '#') {
    return Fail(err::kIllegalName, "illegal file name: " + name);
  }
  // The node part is compared exactly here, unlike the fast path above.
  if (!parts.node.empty() && parts.node != node_name) {
    return Fail(err::kNoSuchDevice, "node " + parts.node + " is not this node (" + node_name + ")");
  }
  // Parts are stored as SplitName gave them, and nothing from this path is cached.
  key->volume = parts.volume;
  key->subvolume = parts.subvolume;
  key->file = parts.file;
  return Ok();
}

// ---- Volumes ---------------------------------------------------------------

constexpr char kAddVolume[] = "INSERT INTO volumes (name) VALUES (?1)";

// The name is upper-cased before both the legality check and the insert, so "$data" and "$DATA"
// are one volume.
Error Catalog::AddVolume(const std::string& name) {
  const std::string volume = UpperCase(name);
  if (!IsLegalPart(volume, '$', NameMode::kExact)) {
    return Fail(err::kIllegalName, "illegal volume name: " + name);
  }
  // StartWriting runs before the statement is touched, so on a read-only catalog nothing is bound
  // or stepped.
  if (Error e = rep_->c.StartWriting(); !e.ok()) return e;
  Statement& s = rep_->add_volume;
  // ScopedReset resets the prepared statement on every return, which is what lets it be reused on
  // the next call.
  ScopedReset reset(s);
  s.Bind(1, volume);
  const int rc = s.Step(StoreOp::kWrite);
  if (rc == SQLITE_DONE) return Ok();
  // Failed turns the SQLite code into an Error; a duplicate name comes back as kAlreadyExists and
  // gets a plainer message.
  Error e = rep_->c.Failed(rc, "add volume " + volume);
  if (e.code == err::kAlreadyExists) e.message = "volume " + volume + " exists already";
  return e;
}

constexpr char kListVolumes[] = "SELECT name FROM volumes ORDER BY name";

// The read joins the current read snapshot. Names go into a local vector first, so *volumes is
// left untouched when a step fails halfway.
Error Catalog::ListVolumes(std::vector<std::string>* volumes) {
  rep_->c.snapshot.Use();
  Statement& s = rep_->list_volumes;
  ScopedReset reset(s);
  std::vector<std::string> out;
  int rc;
  while ((rc = s.Step(StoreOp::kRead)) == SQLITE_ROW) out.push_back(s.Text(0));
  if (rc != SQLITE_DONE) return rep_->c.Failed(rc, "list volumes");
  *volumes = std::move(out);
  return Ok();
}

constexpr char kGetVolume[] = "SELECT 1 FROM volumes WHERE name = ?1";

// An illegal name cannot be in the table, so it is answered "does not exist" without a statement
// and without an error.
Error Catalog::VolumeExists(const std::string& name, bool* exists) {
  const std::string volume = UpperCase(name);
  if (!IsLegalPart(volume, '$', NameMode::kExact)) {
    *exists = false;
    return Ok();
  }
  rep_->c.snapshot.Use();
  Statement& s = rep_->get_volume;
  ScopedReset reset(s);
  s.Bind(1, volume);
  const int rc = s.Step(StoreOp::kRead);
  // SQLITE_ROW means the volume exists and SQLITE_DONE means it does not; any other code is a
  // store failure and *exists is not written.
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return rep_->c.Failed(rc, "read volume " + volume);
  *exists = rc == SQLITE_ROW;
  return Ok();
}

// ---- Files -----------------------------------------------------------------

constexpr char kGetFile[] =
    "SELECT id, volume, subvolume, fileid, file_type, file_code, owner, security, altlist "
    "FROM files WHERE volume = ?1 AND subvolume = ?2 AND fileid = ?3";

// Reads one row by the three key parts. Either output may be null to skip it; neither is written
// when nothing is found or the step fails.
Error Catalog::Rep::FindFile(const FileKey& key, int64_t* id, FileEntry* entry) {
  ScopedReset reset(get_file);
  get_file.Bind(1, key.volume);
  get_file.Bind(2, key.subvolume);
  get_file.Bind(3, key.file);
  const int rc = get_file.Step(StoreOp::kRead);
  // No row is kNotFound, which callers tell apart from a store failure.
  if (rc == SQLITE_DONE) return Fail(err::kNotFound, "no file " + key.Name());
  if (rc != SQLITE_ROW) return c.Failed(rc, "read file " + key.Name());
  if (id != nullptr) *id = get_file.Int(0);
  if (entry != nullptr) {
    // The name is rebuilt from the stored parts, so "$DATA", "SUB" and "F" give "$DATA.SUB.F",
    // with no node part.
    entry->name = get_file.Text(1) + "." + get_file.Text(2) + "." + get_file.Text(3);
    entry->file_type = static_cast<int16_t>(get_file.Int(4));
    entry->file_code = static_cast<int16_t>(get_file.Int(5));
    entry->owner = get_file.Text(6);
    entry->security = get_file.Text(7);
    entry->altlist = get_file.Blob(8);
  }
  return Ok();
}

// Steps in order: refuse on a read-only catalog, drop any page row for the key so later lookups
// cannot see the old state, begin the caller's transaction, read the file, then ask `check`.
// REQUIRES: a non-null `entry` whenever `check` is set.
Error Catalog::Rep::BeginFileWrite(const FileKey& key, Transaction& t, const FileCheck& check,
                                   int64_t* id, FileEntry* entry) {
  if (Error e = c.StartWriting(); !e.ok()) return e;
  c.recent.Forget(key);
  if (int rc = t.Begin()) return StoreFailed(c.Failed(rc, "begin"));
  if (Error e = FindFile(key, id, entry); !e.ok()) {
    // kNotFound is returned as it is; any other read failure goes through StoreFailed.
    return e.code == err::kNotFound ? e : StoreFailed(e);
  }
  if (check) {
    // A non-zero value from `check` is the Guardian error that refuses the write, and nothing has
    // been written yet.
    if (int16_t refused = check(*entry)) return Fail(refused);
  }
  return Ok();
}

// A file with a label goes through CreateFiles, so its insert, journal entry and referrer rows
// commit together.
Error Catalog::CreateFile(const FileEntry& entry) {
  // A file without a label comes without an entry, in a statement of its own.
  if (IsEmptyAltKeyList(entry.altlist)) return rep_->Insert(entry);
  // The generator yields the one entry, then reports the end through the mutable `done` flag.
  return CreateFiles([&entry, done = false](FileEntry* next) mutable {
    if (done) return false;
    *next = entry;
    done = true;
    return true;
  });
}

// Every entry `next` yields is inserted in one transaction; `next` fills the entry and returns
// false when there are no more. The first failure returns before the commit, so none of the batch
// is committed.
Error Catalog::CreateFiles(const std::function<bool(FileEntry*)>& next) {
  Connection& c = rep_->c;
  if (Error e = c.StartWriting(); !e.ok()) return e;
  Transaction t(c.transactions);
  if (int rc = t.Begin()) return rep_->StoreFailed(c.Failed(rc, "begin"));
  Journal::Place place;
  FileEntry entry;
  while (next(&entry)) {
    // All inserts share one place, so the journal is told about the whole batch once.
    if (Error e = rep_->InsertJournaled(entry, &place); !e.ok()) return e;
  }
  if (int rc = t.Commit()) return rep_->StoreFailed(c.Failed(rc, "commit"));
  // Committed is called only after the commit succeeds; a place with run 0 is taken to mean no
  // entry was recorded.
  if (place.run != 0) rep_->journal.Committed(place);
  return Ok();
}

// Files without a label need only the row. For the others, the journal entry runs from "" to the
// label, and referrer rows are added for the new id.
Error Catalog::Rep::InsertJournaled(const FileEntry& entry, Journal::Place* place) {
  if (Error e = Insert(entry); !e.ok()) return e;
  if (IsEmptyAltKeyList(entry.altlist)) return Ok();
  // The rowid is read straight after Insert, before the journal and referrer writes, which may
  // insert rows of their own.
  const int64_t id = sqlite3_last_insert_rowid(c.db);
  FileKey key;
  if (Error e = Key(entry.name, &key); !e.ok()) return e;
  if (Error e = journal.Record(key.Name(), ChangeKind::kCreate, "", entry.altlist, place);
      !e.ok()) {
    return StoreFailed(e);
  }
  if (Error e = referrers.Add(id, entry.altlist); !e.ok()) return StoreFailed(e);
  return Ok();
}

constexpr char kInsertFile[] =
    "INSERT INTO files (volume, subvolume, fileid, file_type, file_code, owner, security, "
    "altlist) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";

// Every check comes before StartWriting, so a bad name, owner, security string, type or label
// length is refused even on a read-only catalog. Owner and security are stored upper-cased.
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
  // 32767 is the largest int16_t.
  if (entry.altlist.size() > 32767) return Fail(err::kIllegalCount, "alternate-key list too long");
  if (Error e = c.StartWriting(); !e.ok()) return e;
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
  // The page row is forgotten whether or not the insert succeeded, so no later lookup is answered
  // from a row read before this write.
  c.recent.Forget(key);
  if (rc == SQLITE_DONE) return Ok();
  Error e = c.Failed(rc, "create " + key.Name());
  if (e.code == err::kAlreadyExists) e.message = key.Name() + " exists already";
  // Failed's kNoSuchDevice here is reported as a missing volume.
  if (e.code == err::kNoSuchDevice) e.message = "no volume " + key.volume;
  return e;
}

// One clock reading serves the age test of the page rows and the snapshot. The tiers are tried in
// order: the raw name against the page rows, with no parsing; then the parsed key against them;
// then a read in the snapshot.
Error Catalog::GetFile(const std::string& name, FileEntry* entry) {
  const auto now = ReadSnapshot::Clock::now();
  if (const FileEntry* recent = rep_->c.RecentByName(name, now)) {
    *entry = *recent;
    return Ok();
  }
  FileKey key;
  if (Error e = rep_->Key(name, &key); !e.ok()) return e;
  if (const FileEntry* recent = rep_->c.Recent(key, now)) {
    *entry = *recent;
    return Ok();
  }
  rep_->c.snapshot.Use(now);
  FileEntry found;
  // The result goes into a local first, so *entry is written only on success.
  if (Error e = rep_->FindFile(key, nullptr, &found); !e.ok()) return e;
  *entry = std::move(found);
  return Ok();
}

constexpr char kGetType[] =
    "SELECT file_type, file_code FROM files WHERE volume = ?1 AND subvolume = ?2 AND fileid = ?3";

// Same tiers as GetFile, reading only the type and code.
Error Catalog::GetFileType(const std::string& name, int16_t* file_type, int16_t* file_code) {
  const auto now = ReadSnapshot::Clock::now();
  if (const FileEntry* recent = rep_->c.RecentByName(name, now)) {
    *file_type = recent->file_type;
    *file_code = recent->file_code;
    return Ok();
  }
  FileKey key;
  if (Error e = rep_->Key(name, &key); !e.ok()) return e;
  return rep_->FileType(key, now, file_type, file_code);
}

Error Catalog::GetFileType(const FileKey& key, int16_t* file_type, int16_t* file_code) {
  return rep_->FileType(key, ReadSnapshot::Clock::now(), file_type, file_code);
}

// Shared by both GetFileType overloads: a page row answers first, and only then is the snapshot
// used.
Error Catalog::Rep::FileType(const FileKey& key, ReadSnapshot::Clock::time_point now,
                             int16_t* file_type, int16_t* file_code) {
  if (const FileEntry* recent = c.Recent(key, now)) {
    *file_type = recent->file_type;
    *file_code = recent->file_code;
    return Ok();
  }
  c.snapshot.Use(now);
  Statement& s = get_type;
  ScopedReset reset(s);
  // FindByKey binds and steps the statement; on success its columns are read while ScopedReset
  // still holds it.
  if (Error e = c.FindByKey(s, key, Connection::Missing::kUnnamed); !e.ok()) return e;
  *file_type = static_cast<int16_t>(s.Int(0));
  *file_code = static_cast<int16_t>(s.Int(1));
  return Ok();
}

// Asks only the page rows; no statement runs.
bool Catalog::IsNameJustFound(std::string_view name) const {
  return rep_->c.recent.IsRowName(name);
}

constexpr char kGetAltList[] =
    "SELECT altlist FROM files WHERE volume = ?1 AND subvolume = ?2 AND fileid = ?3";

// Same tiers as GetFile. BlobInto writes the column straight into *altlist.
Error Catalog::GetAltList(const std::string& name, std::string* altlist) {
  const auto now = ReadSnapshot::Clock::now();
  if (const FileEntry* recent = rep_->c.RecentByName(name, now)) {
    *altlist = recent->altlist;
    return Ok();
  }
  FileKey key;
  if (Error e = rep_->Key(name, &key); !e.ok()) return e;
  if (const FileEntry* recent = rep_->c.Recent(key, now)) {
    *altlist = recent->altlist;
    return Ok();
  }
  rep_->c.snapshot.Use(now);
  Statement& s = rep_->get_altlist;
  ScopedReset reset(s);
  if (Error e = rep_->c.FindByKey(s, key); !e.ok()) return e;
  s.BlobInto(0, altlist);
  return Ok();
}

constexpr char kCopyFile[] =
    "INSERT INTO files (volume, subvolume, fileid, file_type, file_code, owner, security, "
    "altlist) SELECT ?2, ?3, ?4, file_type, file_code, owner, security, altlist FROM files "
    "WHERE id = ?1";

// Both names are parsed before writing starts. The source row, the copy, the optional label
// rewrite, the records, the journal entry and the referrer rows all share one transaction, so a
// failure at any step commits none of them.
Error Catalog::CopyFile(const std::string& from, const std::string& to, const LabelMap& map) {
  FileKey source, target;
  if (Error e = rep_->Key(from, &source); !e.ok()) return e;
  if (Error e = rep_->Key(to, &target); !e.ok()) return e;
  Connection& c = rep_->c;
  if (Error e = c.StartWriting(); !e.ok()) return e;
  Transaction t(c.transactions);
  if (int rc = t.Begin()) return c.Failed(rc, "begin");
  int64_t id = 0;
  FileEntry copied;
  if (Error e = rep_->FindFile(source, &id, &copied); !e.ok()) return e;
  {
    Statement& s = rep_->copy_file;
    ScopedReset reset(s);
    s.Bind(1, id);
    s.Bind(2, target.volume);
    s.Bind(3, target.subvolume);
    s.Bind(4, target.file);
    // INSERT ... SELECT copies every column but the key from the source row, found by its id.
    const int rc = s.Step(StoreOp::kWrite);
    if (rc != SQLITE_DONE) {
      Error e = c.Failed(rc, "copy to " + target.Name());
      if (e.code == err::kAlreadyExists) e.message = target.Name() + " exists already";
      if (e.code == err::kNoSuchDevice) e.message = "no volume " + target.volume;
      return e;
    }
  }
  // The target is forgotten only after its row exists.
  c.recent.Forget(target);
  // Read straight after the copy's insert, before the update, record and journal statements that
  // follow.
  const int64_t copy = sqlite3_last_insert_rowid(c.db);
  // `map` rewrites copied.altlist in place; the journal and referrers then record the rewritten
  // label, not the source's. Without `map` the copy keeps the source's label as it is.
  if (map) {
    if (Error e = map(&copied.altlist); !e.ok()) return e;
    Statement& s = rep_->update_altlist;
    ScopedReset reset(s);
    s.Bind(1, copy);
    s.BindBlob(2, copied.altlist);
    const int rc = s.Step(StoreOp::kWrite);
    if (rc != SQLITE_DONE) {
      return rep_->StoreFailed(c.Failed(rc, "write label of " + target.Name()));
    }
  }
  // Records are copied from the source id to the new id inside the same transaction.
  if (Error e = rep_->records.Copy(id, copy, target.Name()); !e.ok()) return e;
  // The copy's label came with it.
  Journal::Place place;
  if (!IsEmptyAltKeyList(copied.altlist)) {
    if (Error e =
            rep_->journal.Record(target.Name(), ChangeKind::kCreate, "", copied.altlist, &place);
        !e.ok()) {
      return rep_->StoreFailed(e);
    }
    if (Error e = rep_->referrers.Add(copy, copied.altlist); !e.ok()) return rep_->StoreFailed(e);
  }
  if (int rc = t.Commit()) return rep_->StoreFailed(c.Failed(rc, "commit"));
  if (place.run != 0) rep_->journal.Committed(place);
  return Ok();
}

constexpr char kDeleteFile[] = "DELETE FROM files WHERE id = ?1";

// BeginFileWrite reads the row, gives the id and the old label, and applies `check` before
// anything is deleted.
Error Catalog::PurgeFile(const std::string& name, const FileCheck& check) {
  FileKey key;
  if (Error e = rep_->Key(name, &key); !e.ok()) return e;
  Connection& c = rep_->c;
  Transaction t(c.transactions);
  int64_t id = 0;
  FileEntry entry;
  if (Error e = rep_->BeginFileWrite(key, t, check, &id, &entry); !e.ok()) return e;
  {
    Statement& s = rep_->delete_file;
    ScopedReset reset(s);
    s.Bind(1, id);
    const int rc = s.Step(StoreOp::kWrite);
    if (rc != SQLITE_DONE) return rep_->StoreFailed(c.Failed(rc, "purge " + key.Name()));
  }
  // The label goes with its file, and the journal says so; so do the
  // file's rows of who names a file.
  if (Error e = rep_->referrers.Remove(id, entry.altlist); !e.ok()) return rep_->StoreFailed(e);
  // The entry runs from the old label to "", and only for a file that had one.
  Journal::Place place;
  if (!IsEmptyAltKeyList(entry.altlist)) {
    if (Error e = rep_->journal.Record(key.Name(), ChangeKind::kPurge, entry.altlist, "", &place);
        !e.ok()) {
      return rep_->StoreFailed(e);
    }
  }
  if (int rc = t.Commit()) return rep_->StoreFailed(c.Failed(rc, "commit"));
  if (place.run != 0) rep_->journal.Committed(place);
  return Ok();
}

// ---- Labels ----------------------------------------------------------------

Error Catalog::Referrers(const std::string& name, std::vector<std::string>* heads,
                         size_t limit, AsOf as_of) {
  // kNow ends the snapshot so the lookup sees the latest commit; other values read in the open
  // snapshot. Whether the answer comes as of the page is passed to Find as a bool.
  if (as_of == AsOf::kNow) {
    rep_->c.snapshot.End();
  } else {
    rep_->c.snapshot.Use();
  }
  return rep_->referrers.Find(name, limit, as_of == AsOf::kPage, heads);
}

constexpr char kUpdateAltList[] = "UPDATE files SET altlist = ?2 WHERE id = ?1";

// The length check comes before any store work, so an oversized label is refused without beginning
// a transaction.
Error Catalog::ReplaceAltList(const std::string& name, const std::string& altlist,
                              const AlterCheck& check) {
  FileKey key;
  if (Error e = rep_->Key(name, &key); !e.ok()) return e;
  if (altlist.size() > 32767) return Fail(err::kIllegalCount, "alternate-key list too long");
  Connection& c = rep_->c;
  Transaction t(c.transactions);
  int64_t id = 0;
  FileEntry entry;
  // Gives the id and the old label, with which `changed` and the referrer replacement are
  // computed.
  if (Error e = rep_->BeginFileWrite(key, t, check, &id, &entry); !e.ok()) return e;
  {
    Statement& s = rep_->update_altlist;
    ScopedReset reset(s);
    s.Bind(1, id);
    s.BindBlob(2, altlist);
    const int rc = s.Step(StoreOp::kWrite);
    if (rc != SQLITE_DONE) return rep_->StoreFailed(c.Failed(rc, "write label of " + key.Name()));
  }
  // The entry and the referrers ride the label's own transaction: all are
  // there after the commit, or none. A write that leaves the label as it
  // was is no change and leaves no entry.
  const bool changed = entry.altlist != altlist;
  // The place is filled only when an entry is recorded, which is why Committed is guarded by
  // `changed` below.
  Journal::Place place;
  if (changed) {
    if (Error e =
            rep_->journal.Record(key.Name(), ChangeKind::kLabel, entry.altlist, altlist, &place);
        !e.ok()) {
      // Another undo of the same run refuses this one; anything else failed.
      return e.code == err::kFileInUse ? e : rep_->StoreFailed(e);
    }
    if (Error e = rep_->referrers.Replace(id, entry.altlist, altlist); !e.ok()) {
      return rep_->StoreFailed(e);
    }
  }
  if (int rc = t.Commit()) {
    Error e = c.Failed(rc, "commit");
    // A lock refuses a COMMIT before it writes anything. Any other failure
    // may come after the change is in the log (a sync that failed): a
    // later open of the node may find it there and keep it.
    const int primary = rc & 0xFF;
    // The primary code is the low byte of an extended one: SQLITE_BUSY_SNAPSHOT, 517, gives 517 &
    // 0xFF = 5, SQLITE_BUSY, so that outcome is known.
    e.outcome_unknown = primary != SQLITE_BUSY && primary != SQLITE_LOCKED;
    return rep_->StoreFailed(e);
  }
  // The journal learns of the entry only once the commit has succeeded.
  if (changed) rep_->journal.Committed(place);
  return Ok();
}

// ---- The parts of their own ------------------------------------------------

Error Catalog::NextFiles(const FilePattern& pattern, const FileKey* after, int limit,
                         std::vector<FileKey>* keys) {
  // Pages are read by the file_pages part; `after` null starts at the beginning.
  return rep_->pages.Next(pattern, after, limit, keys);
}

Error Catalog::ForEachFile(const std::string& pattern,
                           const std::function<bool(const FileEntry&)>& visit) {
  // The node's defaults are passed with the pattern, so the pattern is read against this node's
  // name, volume and subvolume.
  return rep_->pages.ForEach(pattern, Defaults(), visit);
}

// Ends the read snapshot shared by the reads of a page.
void Catalog::EndReading() { rep_->c.EndReading(); }

// The writer details are kept by the journal part.
void Catalog::SetJournalWriter(const std::string& user, const std::string& program,
                               const std::string& command_line) {
  rep_->journal.SetWriter(user, program, command_line);
}

void Catalog::SetUndoing(int64_t run) { rep_->journal.SetUndoing(run); }

int64_t Catalog::run() const { return rep_->journal.run(); }

Error Catalog::CheckNoOtherUndo(int64_t run) { return rep_->journal.CheckNoOtherUndo(run); }

Error Catalog::EndRun(RunEnd how, int exit_status) {
  return rep_->journal.EndRun(how, exit_status);
}

// The flag is kept on Rep by the parts that write.
bool Catalog::write_failed() const { return rep_->write_failed; }

Error Catalog::ListRuns(std::vector<JournalRun>* runs) { return rep_->journal.ListRuns(runs); }

Error Catalog::GetRun(int64_t id, JournalRun* run) { return rep_->journal.GetRun(id, run); }

Error Catalog::ReadRun(int64_t id, std::vector<JournalEntry>* entries) {
  return rep_->journal.ReadRun(id, entries);
}

Error Catalog::ForgetBefore(const std::string& time, bool listonly, Forgotten* forgotten) {
  return rep_->journal.ForgetBefore(time, listonly, forgotten);
}

// The name is parsed here, as for every other call, before the records part sees the key.
Error Catalog::AppendRecord(const std::string& name, const std::string& record) {
  FileKey key;
  if (Error e = rep_->Key(name, &key); !e.ok()) return e;
  return rep_->records.Append(key, record);
}

Error Catalog::ReadRecords(const std::string& name,
                           const std::function<bool(const std::string&)>& visit) {
  FileKey key;
  if (Error e = rep_->Key(name, &key); !e.ok()) return e;
  return rep_->records.Read(key, visit);
}

// ---- Preparing -------------------------------------------------------------

constexpr char kReadNode[] =
    "SELECT name, os_version, os_update, default_volume, default_subvolume FROM node "
    "WHERE id = 1";

// Shared statements come first, then this file's own, then the pages, lookups and records. The
// first failure returns, leaving the later statements unprepared.
Error Catalog::Rep::Prepare() {
  if (Error e = c.PrepareShared(); !e.ok()) return e;
  const struct {
    Statement* statement;
    const char* sql;
  } statements[] = {
      {&read_node, kReadNode},
      {&add_volume, kAddVolume},
      {&list_volumes, kListVolumes},
      {&get_volume, kGetVolume},
      {&get_file, kGetFile},
      {&get_type, kGetType},
      {&get_altlist, kGetAltList},
      {&insert_file, kInsertFile},
      {&copy_file, kCopyFile},
      {&delete_file, kDeleteFile},
      {&update_altlist, kUpdateAltList},
  };
  for (const auto& s : statements) {
    const int rc = s.statement->Prepare(c.db, s.sql);
    // A table or column that is not there: the catalog is damaged.
    if (rc != SQLITE_OK) return c.Failed(rc, "prepare", SqliteContext::kSchemaCheck);
  }
  if (Error e = pages.Prepare(); !e.ok()) return e;
  if (Error e = c.PrepareLookups(); !e.ok()) return e;
  return records.Prepare();
}

// Only the journal and the referrers depend on the schema version. The referrers are also given
// the node name.
Error Catalog::Rep::PrepareOfVersion(int version) {
  if (Error e = journal.Prepare(version); !e.ok()) return e;
  return referrers.Prepare(version, node_name);
}

}  // namespace nsk
