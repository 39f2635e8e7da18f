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

}  // namespace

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
// is all wild ("*": every stored part has at most 8 characters) skips its
// GLOB, which would otherwise run on every row; so does the part that
// bounds the range when it is its literal prefix and one run (RangeGlobOf).
constexpr char kInSubvolume[] =
    "SELECT volume, subvolume, fileid, file_type, file_code, owner, security, altlist "
    "FROM files WHERE volume = ?1 AND subvolume = ?2 AND fileid >= ?3 AND fileid < ?4 AND "
    "(?5 = '*' OR +fileid GLOB ?5) "
    "ORDER BY fileid LIMIT ?6";
constexpr char kInVolume[] =
    "SELECT volume, subvolume, fileid, file_type, file_code, owner, security, altlist "
    "FROM files WHERE volume = ?1 AND (subvolume, fileid) >= (?2, ?3) AND subvolume < ?4 AND "
    "(?5 = '*' OR +subvolume GLOB ?5) AND (?6 = '*' OR +fileid GLOB ?6) "
    "ORDER BY subvolume, fileid LIMIT ?7";
constexpr char kAnywhere[] =
    "SELECT volume, subvolume, fileid, file_type, file_code, owner, security, altlist "
    "FROM files WHERE (volume, subvolume, fileid) >= (?1, ?2, ?3) AND volume < ?4 AND "
    "(?5 = '*' OR +volume GLOB ?5) AND (?6 = '*' OR +subvolume GLOB ?6) AND "
    "(?7 = '*' OR +fileid GLOB ?7) "
    "ORDER BY volume, subvolume, fileid LIMIT ?8";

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
    s = &in_subvolume_;
    std::string low = LiteralPrefix(file);
    if (after != nullptr) {
      const auto place = std::tie(after->volume, after->subvolume);
      const auto here = std::tie(volume, subvolume);
      if (place > here) return Ok();
      if (place == here) low = std::max(low, After(after->file));
    }
    s->Bind(1, volume);
    s->Bind(2, subvolume);
    s->Bind(3, low);
    s->Bind(4, Above(LiteralPrefix(file)));
    s->Bind(5, RangeGlobOf(file));
    next = 6;
  } else if (IsLiteral(volume)) {
    s = &in_volume_;
    auto low = std::make_tuple(LiteralPrefix(subvolume), std::string());
    if (after != nullptr) {
      if (after->volume > volume) return Ok();
      if (after->volume == volume) {
        low = std::max(low, std::make_tuple(after->subvolume, After(after->file)));
      }
    }
    s->Bind(1, volume);
    s->Bind(2, std::get<0>(low));
    s->Bind(3, std::get<1>(low));
    s->Bind(4, Above(LiteralPrefix(subvolume)));
    s->Bind(5, RangeGlobOf(subvolume));
    s->Bind(6, GlobOf(file));
    next = 7;
  } else {
    s = &anywhere_;
    auto low = std::make_tuple(LiteralPrefix(volume), std::string(), std::string());
    if (after != nullptr) {
      low = std::max(low, std::make_tuple(after->volume, after->subvolume, After(after->file)));
    }
    s->Bind(1, std::get<0>(low));
    s->Bind(2, std::get<1>(low));
    s->Bind(3, std::get<2>(low));
    s->Bind(4, Above(LiteralPrefix(volume)));
    s->Bind(5, RangeGlobOf(volume));
    s->Bind(6, GlobOf(subvolume));
    s->Bind(7, GlobOf(file));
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
  const struct {
    Statement* statement;
    const char* sql;
  } statements[] = {{&in_subvolume_, kInSubvolume},
                    {&in_volume_, kInVolume},
                    {&anywhere_, kAnywhere},
                    {&read_file_, kReadFile}};
  for (const auto& s : statements) {
    const int rc = s.statement->Prepare(c_.db, s.sql);
    // A table or column that is not there: the catalog is damaged.
    if (rc != SQLITE_OK) return c_.Failed(rc, "prepare", SqliteContext::kSchemaCheck);
  }
  return Ok();
}

}  // namespace nsk
