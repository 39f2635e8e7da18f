#include "nsk/store/file_pages.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <tuple>

#include "nsk/store/pattern.h"

namespace nsk {
namespace {

// *out made to hold `bytes`, keeping its storage.
void Copy(std::string_view bytes, std::string* out) {
  out->resize(bytes.size());
  if (!bytes.empty()) std::memcpy(out->data(), bytes.data(), bytes.size());
}

// The same for a part that is most often what the slot holds already. A
// row is read into the slot the same row of the page before was, and much
// of it is what that row held (the volume and subvolume a range is pinned
// to, the owner, the security): comparing is cheaper than copying again.
// Not for the parts that differ from row to row (the file id, the label):
// for them the comparison is only added work.
void Keep(std::string_view bytes, std::string* out) {
  if (out->size() == bytes.size() &&
      (bytes.empty() || std::memcmp(out->data(), bytes.data(), bytes.size()) == 0)) {
    return;
  }
  Copy(bytes, out);
}

// *name made "VOLUME.SUBVOLUME.FILEID" from `key`, in one piece.
void JoinName(const FileKey& key, std::string* name) {
  const size_t v = key.volume.size();
  const size_t s = key.subvolume.size();
  const size_t f = key.file.size();
  name->resize(v + s + f + 2);
  char* out = name->data();
  std::memcpy(out, key.volume.data(), v);
  out[v] = '.';
  std::memcpy(out + v + 1, key.subvolume.data(), s);
  out[v + 1 + s] = '.';
  std::memcpy(out + v + s + 2, key.file.data(), f);
}

// A row: volume, subvolume, fileid, file_type, file_code, owner, security,
// altlist, of which a page's range may leave out the first `pinned` parts
// (it holds one volume, or one subvolume): then they are taken from
// `place`, and the columns begin with the first part left. The strings
// keep their storage.
void ReadRow(const Statement& s, int pinned, const FileKey& place, FileKey* key,
             FileEntry* entry) {
  std::string* parts[3] = {&key->volume, &key->subvolume, &key->file};
  const std::string* places[2] = {&place.volume, &place.subvolume};
  int column = 0;
  for (int i = 0; i < 2; ++i) {
    Keep(i < pinned ? std::string_view(*places[i]) : s.TextView(column++), parts[i]);
  }
  Copy(s.TextView(column++), &key->file);
  JoinName(*key, &entry->name);
  entry->file_type = static_cast<int16_t>(s.Int(column));
  entry->file_code = static_cast<int16_t>(s.Int(column + 1));
  Keep(s.TextView(column + 2), &entry->owner);
  Keep(s.TextView(column + 3), &entry->security);
  Copy(s.BlobView(column + 4), &entry->altlist);
}

void ReadRow(const Statement& s, FileKey* key, FileEntry* entry) {
  ReadRow(s, 0, FileKey(), key, entry);
}

// The smallest key greater than `text` among strings of name characters,
// which are all above \x01.
std::string After(const std::string& text) { return text + '\x01'; }

// The bound above every string that starts with `prefix`: name characters
// are all below \x7f.
std::string Above(const std::string& prefix) { return prefix + '\x7f'; }

// The GLOB of the part whose literal prefix bounds the statement's index
// range: "*" (no GLOB at all) when the pattern is that prefix and one run,
// such as "$V*": the range holds every name that starts with the prefix and
// no other, so the GLOB could not fail on a row of it.
std::string RangeGlobOf(const std::string& part) {
  std::string glob = GlobOf(part);
  if (glob.size() == LiteralPrefix(part).size() + 1 && glob.back() == '*') return "*";
  return glob;
}

// ---- A page ----------------------------------------------------------------

// A page reads up to three ranges of the index on (volume, subvolume,
// fileid), one after the other until it has its rows, each a plain range
// that SQLite seeks to once and then walks:
//
//   kInSubvolume  volume = ?1 AND subvolume = ?2 AND fileid >= ?3 [AND fileid < ?4]
//   kInVolume     volume = ?1 AND subvolume >= ?2 [AND subvolume < ?4]
//   kOnNode       volume >= ?1 AND volume < ?4
//
// Why not one statement from the last key, "(volume, subvolume, fileid) >
// (?, ?, ?)": SQLite seeks with it but then tests that row value again on
// every row it walks, about a third of what it spends on a row here. The
// pages of $V*.*.* after $V1.S.F read the rest of $V1.S, then the
// subvolumes of $V1 after S, then the volumes after $V1; most pages end in
// the first range. ?4 is the bound above the literal prefix of the part
// that bounds the pattern's range (Above), on the range of that part.
//
// The wild parts are filtered by one GLOB each (?5 volume, ?6 subvolume,
// ?7 fileid), written "+column GLOB ?" so that SQLite never turns them into
// index ranges of their own: the seek must come from the keyset bound, or
// every page would scan again from the first name. A part that is all wild
// ("*": every stored part has at most 8 characters) has no GLOB in the
// statement at all, and neither has the part that bounds the range when it
// is its literal prefix and one run (RangeGlobOf): a filter that cannot
// fail would still cost a comparison on every row. The LIMIT is ?8. So each
// range has one statement for each set of GLOBs (and with or without ?4),
// prepared when first used; the parameters keep their numbers whatever the
// statement holds, and each statement names ?8, so every one may be bound.
// A range that holds one subvolume, or one volume, does not read back the
// parts it is pinned to (ReadRow).
constexpr char kLabelColumns[] = "file_type, file_code, owner, security, altlist FROM files ";
constexpr const char* kSelect[] = {"SELECT fileid, ", "SELECT subvolume, fileid, ",
                                   "SELECT volume, subvolume, fileid, "};
constexpr int kPinnedParts[] = {2, 1, 0};

std::string PageSql(int range, bool bounded, unsigned globs) {
  static const char* const kWhere[] = {
      "WHERE volume = ?1 AND subvolume = ?2 AND fileid >= ?3",
      "WHERE volume = ?1 AND subvolume >= ?2",
      "WHERE volume >= ?1",
  };
  static const char* const kBound[] = {" AND fileid < ?4", " AND subvolume < ?4",
                                       " AND volume < ?4"};
  static const char* const kGlob[] = {" AND +volume GLOB ?5", " AND +subvolume GLOB ?6",
                                      " AND +fileid GLOB ?7"};
  static const char* const kOrder[] = {" ORDER BY fileid LIMIT ?8",
                                       " ORDER BY subvolume, fileid LIMIT ?8",
                                       " ORDER BY volume, subvolume, fileid LIMIT ?8"};
  std::string sql = std::string(kSelect[range]) + kLabelColumns + kWhere[range];
  if (bounded) sql += kBound[range];
  for (int part = 0; part < 3; ++part) {
    if ((globs & (1u << part)) != 0) sql += kGlob[part];
  }
  return sql + kOrder[range];
}

}  // namespace

Error FilePages::RangeStatement(int range, bool bounded, unsigned globs, Statement** statement) {
  Statement& s = ranges_[range][bounded ? 1 : 0][globs];
  if (!s.prepared()) {
    const int rc = s.Prepare(c_.db, PageSql(range, bounded, globs).c_str());
    // A table or column that is not there: the catalog is damaged.
    if (rc != SQLITE_OK) return c_.Failed(rc, "prepare", SqliteContext::kSchemaCheck);
  }
  *statement = &s;
  return Ok();
}

Error FilePages::Next(const FilePattern& pattern, const FileKey* after, int limit,
                      std::vector<FileKey>* keys) {
  keys->clear();
  const std::string part[3] = {UpperCase(pattern.volume), UpperCase(pattern.subvolume),
                               UpperCase(pattern.file)};
  // The first part that is not literal bounds the range (the file id when
  // all are): 0 volume, 1 subvolume, 2 file id. The literal parts before it
  // pin every row; the parts after it may be anything the GLOBs allow.
  const int bounding = !IsLiteral(part[0]) ? 0 : !IsLiteral(part[1]) ? 1 : 2;
  const std::string prefix = LiteralPrefix(part[bounding]);
  const std::string high = Above(prefix);
  std::string glob[3];
  unsigned globs = 0;
  for (int i = 0; i < 3; ++i) {
    glob[i] = i < bounding ? "*" : i == bounding ? RangeGlobOf(part[i]) : GlobOf(part[i]);
    if (glob[i] != "*") globs |= 1u << i;
  }

  // The lowest key the page may hold: the literal parts and the prefix, or
  // just after the last name read, whichever is greater.
  FileKey low;
  std::string* low_part[3] = {&low.volume, &low.subvolume, &low.file};
  for (int i = 0; i < bounding; ++i) *low_part[i] = part[i];
  *low_part[bounding] = prefix;
  if (after != nullptr) {
    const FileKey next{after->volume, after->subvolume, After(after->file)};
    if (std::tie(next.volume, next.subvolume, next.file) >
        std::tie(low.volume, low.subvolume, low.file)) {
      low = next;
    }
  }
  // Past the pinned parts, or past the bound: nothing is left.
  for (int i = 0; i < bounding; ++i) {
    if (*low_part[i] != part[i]) return Ok();
  }
  if (*low_part[bounding] >= high) return Ok();

  // The ranges from `low`, innermost first: the rest of low's subvolume
  // (when low is inside one), the rest of its volume (when the pattern may
  // leave the subvolume), the volumes after it (when it may leave the
  // volume). Each starts where the one before ends.
  struct Range {
    int range;
    std::string from;  // ?3, ?2 or ?1: the range's own lower bound
  };
  Range ranges[3];
  int count = 0;
  bool inner = false;  // a range inside low's volume was read first
  if (bounding == 2 || !low.file.empty()) {
    ranges[count++] = {kInSubvolume, low.file};
    inner = true;
  }
  if (bounding <= 1 && (bounding == 1 || inner || !low.subvolume.empty())) {
    ranges[count++] = {kInVolume, inner ? After(low.subvolume) : low.subvolume};
    inner = true;
  }
  if (bounding == 0) ranges[count++] = {kOnNode, inner ? After(low.volume) : low.volume};

  // A new snapshot for every page: the page and the reads of its names that
  // follow see the node at one moment.
  c_.snapshot.Renew();
  RecentFiles& recent = c_.recent;
  recent.StartPage(ReadSnapshot::Clock::now());
  for (int r = 0; r < count && keys->size() < static_cast<size_t>(limit); ++r) {
    const int range = ranges[r].range;
    // The bound applies to the range of the bounding part only.
    const bool bounded = range == kRangeOfPart[bounding];
    Statement* s;
    if (Error e = RangeStatement(range, bounded, globs, &s); !e.ok()) {
      keys->clear();
      recent.Clear();
      return e;
    }
    ScopedReset reset(*s);
    s->Bind(1, range == kOnNode ? ranges[r].from : low.volume);
    s->Bind(2, range == kInVolume ? ranges[r].from : low.subvolume);
    s->Bind(3, ranges[r].from);
    s->Bind(4, high);
    s->Bind(5, glob[0]);
    s->Bind(6, glob[1]);
    s->Bind(7, glob[2]);
    s->Bind(8, static_cast<int64_t>(limit) - static_cast<int64_t>(keys->size()));
    int rc;
    while ((rc = s->Step(StoreOp::kRead)) == SQLITE_ROW) {
      FileKey* key;
      FileEntry* entry;
      recent.AddRow(&key, &entry);
      ReadRow(*s, kPinnedParts[range], low, key, entry);
      keys->push_back(*key);
    }
    if (rc != SQLITE_DONE) {
      keys->clear();
      recent.Clear();
      return c_.Failed(rc, "list files");
    }
  }
  return Ok();
}

// ---- Every file of a pattern -----------------------------------------------

constexpr char kReadFile[] =
    "SELECT volume, subvolume, fileid, file_type, file_code, owner, security, altlist "
    "FROM files WHERE volume = ?1 AND subvolume = ?2 AND fileid = ?3";

Error FilePages::ReadFile(const FileKey& key, FileEntry* entry) {
  ScopedReset reset(read_file_);
  if (Error e = c_.FindByKey(read_file_, key); !e.ok()) return e;
  ReadRow(read_file_, &read_key_, entry);
  return Ok();
}

Error FilePages::ForEach(const std::string& pattern, const NameDefaults& defaults,
                         const std::function<bool(const FileEntry&)>& visit) {
  FilePattern parts;
  std::string node;
  const NameRules rules(defaults);
  if (pattern.size() > 60 || MakeFilePattern(pattern.data(), static_cast<int16_t>(pattern.size()),
                                             rules, &parts, &node) != 0) {
    return Fail(err::kIllegalName, "illegal file-name pattern: " + pattern);
  }
  if (!node.empty() && !MatchPart(node, defaults.node)) {
    return Fail(err::kNoSuchDevice,
                "pattern " + pattern + " names no file of node " + defaults.node);
  }
  // The pages' snapshot ends with the walk, however it ends.
  struct EndReadingAtExit {
    Connection* connection;
    ~EndReadingAtExit() { connection->EndReading(); }
  } end_reading{&c_};
  std::vector<FileKey> keys;
  FileKey last;
  bool started = false;
  do {
    if (Error e = Next(parts, started ? &last : nullptr, kPageRows, &keys); !e.ok()) return e;
    for (const FileKey& key : keys) {
      // The page's own row, unless the visitor changed the file or took so
      // long that the row is too old to trust.
      FileEntry entry;
      if (const FileEntry* recent = c_.Recent(key)) {
        entry = *recent;
      } else {
        c_.snapshot.Use();
        Error e = ReadFile(key, &entry);
        if (e.code == err::kNotFound) continue;  // purged since the page was read
        if (!e.ok()) return e;
      }
      if (!visit(entry)) return Ok();
    }
    if (!keys.empty()) last = keys.back();
    started = true;
  } while (keys.size() == static_cast<size_t>(kPageRows));
  return Ok();
}

Error FilePages::Prepare() {
  // Each range's statement without GLOBs now, so that a damaged catalog is
  // refused before the first page; the others when first used.
  for (int range = 0; range < kRanges; ++range) {
    Statement* unused;
    if (Error e = RangeStatement(range, true, 0, &unused); !e.ok()) return e;
  }
  const int rc = read_file_.Prepare(c_.db, kReadFile);
  return rc == SQLITE_OK ? Ok() : c_.Failed(rc, "prepare", SqliteContext::kSchemaCheck);
}

}  // namespace nsk
