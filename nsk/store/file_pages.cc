#include "nsk/store/file_pages.h"

#include <algorithm>
#include <tuple>

#include "nsk/store/pattern.h"

namespace nsk {
namespace {

// A row of a page: volume, subvolume, fileid, file_type, file_code, owner,
// security, altlist. The strings keep their storage.
void ReadRow(const Statement& s, FileKey* key, FileEntry* entry) {
  s.TextInto(0, &key->volume);
  s.TextInto(1, &key->subvolume);
  s.TextInto(2, &key->file);
  entry->name.assign(key->volume)
      .append(1, '.')
      .append(key->subvolume)
      .append(1, '.')
      .append(key->file);
  entry->file_type = static_cast<int16_t>(s.Int(3));
  entry->file_code = static_cast<int16_t>(s.Int(4));
  s.TextInto(5, &entry->owner);
  s.TextInto(6, &entry->security);
  s.BlobInto(7, &entry->altlist);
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

// The three statements of a page, by the literal parts of the pattern.
// Each reads whole rows (ReadRow). ?1 to ?3 hold the literal parts the
// statement is pinned to, then the lower bound: the pattern's literal
// prefix, or just after the last name read. ?4 is the upper bound of the
// prefix's range; then comes one GLOB per part that may be wild, and the
// LIMIT last.
//
// The GLOB filters are written "+column GLOB ?" so that SQLite never turns
// them into index ranges of their own: the seek must come from the keyset
// bound, or every page would scan again from the first name. A part that
// is all wild ("*": every stored part has at most 8 characters) has no
// GLOB in the statement at all, and neither has the part that bounds the
// range when it is its literal prefix and one run (RangeGlobOf): a filter
// that cannot fail would still cost a comparison on every row. So each
// shape has one statement for each set of GLOBs it carries, prepared when
// first used; its parameters keep their numbers whichever GLOBs it holds.
constexpr char kColumns[] =
    "SELECT volume, subvolume, fileid, file_type, file_code, owner, security, altlist FROM files ";
struct PageShape {
  const char* range;        // the WHERE clause's index range
  const char* glob_column[3];  // the parts that may carry a GLOB, in order
  int first_glob;           // the parameter of the first GLOB
  const char* order;        // ORDER BY ..., then the LIMIT's parameter follows
};
constexpr PageShape kShapes[FilePages::kShapes] = {
    // volume and subvolume literal
    {"WHERE volume = ?1 AND subvolume = ?2 AND fileid >= ?3 AND fileid < ?4",
     {"fileid", nullptr, nullptr},
     5,
     " ORDER BY fileid LIMIT ?6"},
    // volume literal
    {"WHERE volume = ?1 AND (subvolume, fileid) >= (?2, ?3) AND subvolume < ?4",
     {"subvolume", "fileid", nullptr},
     5,
     " ORDER BY subvolume, fileid LIMIT ?7"},
    // nothing literal
    {"WHERE (volume, subvolume, fileid) >= (?1, ?2, ?3) AND volume < ?4",
     {"volume", "subvolume", "fileid"},
     5,
     " ORDER BY volume, subvolume, fileid LIMIT ?8"},
};

std::string PageSql(int shape, unsigned globs) {
  const PageShape& s = kShapes[shape];
  std::string sql = std::string(kColumns) + s.range;
  for (int i = 0; i < 3 && s.glob_column[i] != nullptr; ++i) {
    if ((globs & (1u << i)) == 0) continue;
    sql += std::string(" AND +") + s.glob_column[i] + " GLOB ?" + std::to_string(s.first_glob + i);
  }
  return sql + s.order;
}

}  // namespace

Error FilePages::PageStatement(int shape, const std::string* globs[3], Statement** statement) {
  unsigned mask = 0;
  for (int i = 0; i < 3; ++i) {
    if (globs[i] != nullptr && *globs[i] != "*") mask |= 1u << i;
  }
  Statement& s = pages_[shape][mask];
  if (s.get() == nullptr) {
    const int rc = s.Prepare(c_.db, PageSql(shape, mask).c_str());
    // A table or column that is not there: the catalog is damaged.
    if (rc != SQLITE_OK) return c_.Failed(rc, "prepare", SqliteContext::kSchemaCheck);
  }
  *statement = &s;
  return Ok();
}

Error FilePages::Next(const FilePattern& pattern, const FileKey* after, int limit,
                      std::vector<FileKey>* keys) {
  keys->clear();
  const std::string volume = UpperCase(pattern.volume);
  const std::string subvolume = UpperCase(pattern.subvolume);
  const std::string file = UpperCase(pattern.file);
  Statement* s;
  int next;  // first parameter after the bounds
  // The literal leading parts of the pattern pin the statement to one
  // volume or one subvolume; the literal prefix of the first wild part and
  // the last name delivered bound the index range from below and above.
  if (IsLiteral(volume) && IsLiteral(subvolume)) {
    std::string low = LiteralPrefix(file);
    if (after != nullptr) {
      const auto place = std::tie(after->volume, after->subvolume);
      const auto here = std::tie(volume, subvolume);
      if (place > here) return Ok();
      if (place == here) low = std::max(low, After(after->file));
    }
    const std::string file_glob = RangeGlobOf(file);
    const std::string* globs[3] = {&file_glob, nullptr, nullptr};
    if (Error e = PageStatement(kInSubvolume, globs, &s); !e.ok()) return e;
    s->Bind(1, volume);
    s->Bind(2, subvolume);
    s->Bind(3, low);
    s->Bind(4, Above(LiteralPrefix(file)));
    s->Bind(5, file_glob);
    next = 6;
  } else if (IsLiteral(volume)) {
    auto low = std::make_tuple(LiteralPrefix(subvolume), std::string());
    if (after != nullptr) {
      if (after->volume > volume) return Ok();
      if (after->volume == volume) {
        low = std::max(low, std::make_tuple(after->subvolume, After(after->file)));
      }
    }
    const std::string subvolume_glob = RangeGlobOf(subvolume), file_glob = GlobOf(file);
    const std::string* globs[3] = {&subvolume_glob, &file_glob, nullptr};
    if (Error e = PageStatement(kInVolume, globs, &s); !e.ok()) return e;
    s->Bind(1, volume);
    s->Bind(2, std::get<0>(low));
    s->Bind(3, std::get<1>(low));
    s->Bind(4, Above(LiteralPrefix(subvolume)));
    s->Bind(5, subvolume_glob);
    s->Bind(6, file_glob);
    next = 7;
  } else {
    auto low = std::make_tuple(LiteralPrefix(volume), std::string(), std::string());
    if (after != nullptr) {
      low = std::max(low, std::make_tuple(after->volume, after->subvolume, After(after->file)));
    }
    const std::string volume_glob = RangeGlobOf(volume), subvolume_glob = GlobOf(subvolume),
                      file_glob = GlobOf(file);
    const std::string* globs[3] = {&volume_glob, &subvolume_glob, &file_glob};
    if (Error e = PageStatement(kAnywhere, globs, &s); !e.ok()) return e;
    s->Bind(1, std::get<0>(low));
    s->Bind(2, std::get<1>(low));
    s->Bind(3, std::get<2>(low));
    s->Bind(4, Above(LiteralPrefix(volume)));
    s->Bind(5, volume_glob);
    s->Bind(6, subvolume_glob);
    s->Bind(7, file_glob);
    next = 8;
  }
  ScopedReset reset(*s);
  s->Bind(next, int64_t{limit});
  // A new snapshot for every page: the page and the reads of its names that
  // follow see the node at one moment.
  c_.snapshot.Renew();
  RecentFiles& recent = c_.recent;
  recent.StartPage(ReadSnapshot::Clock::now());
  int rc;
  while ((rc = s->Step(StoreOp::kRead)) == SQLITE_ROW) {
    FileKey* key;
    FileEntry* entry;
    recent.AddRow(&key, &entry);
    ReadRow(*s, key, entry);
    keys->push_back(*key);
  }
  if (rc != SQLITE_DONE) {
    keys->clear();
    recent.Clear();
    return c_.Failed(rc, "list files");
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
  // Each shape's statement without GLOBs now, so that a damaged catalog is
  // refused before the first page; the others when first used.
  const std::string* none[3] = {nullptr, nullptr, nullptr};
  for (int shape = 0; shape < kShapes; ++shape) {
    Statement* unused;
    if (Error e = PageStatement(shape, none, &unused); !e.ok()) return e;
  }
  const int rc = read_file_.Prepare(c_.db, kReadFile);
  return rc == SQLITE_OK ? Ok() : c_.Failed(rc, "prepare", SqliteContext::kSchemaCheck);
}

}  // namespace nsk
