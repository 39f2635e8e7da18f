// nskfile history and undo: the trail of label changes the catalog keeps
// (nsk/store/catalog.h, "The journal"), and the way back.
//
// history                 one line per run, oldest first:
//                           run 7  2026-12-11T19:20:05Z  SUPER.SUPER  keymend  3 files
// history --run ID|last   one line per change of that run:
//                           $NEW.SALES.ORDERS: $OLD.SALES.ALT1 -> $NEW.SALES.ALT1
//                         (several names of one label are joined by ", ")
// --json                  the same as one JSON object a line
// TEMPLATE                only the changes of files that match it
// history --forget-before DATE
//                         forgets the runs whose last change is older
//
// undo ID|last            puts back, file by file, the label each file had
//                         before that run, where the label is still what the
//                         run left; each write is journaled as a run of its own.
#include <algorithm>
#include <charconv>
#include <map>

#include "nsk/format/alt_key_list.h"
#include "nsk/store/labels.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/template_search.h"
#include "tools/text.h"

namespace nskfile {
namespace {

// "7" or "last" (the newest run) into *id. Returns "" or why not.
std::string RunId(Node* node, const std::string& text, int64_t* id) {
  if (text == "last") {
    std::vector<nsk::JournalRun> runs;
    if (nsk::Error e = node->catalog->ListRuns(&runs); !e.ok()) {
      return Describe(e, "cannot read the journal");
    }
    if (runs.empty()) return "the journal holds no run";
    *id = runs.back().id;
    return "";
  }
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value <= 0) {
    return "\"" + text + "\" is not a run: give its number or last";
  }
  *id = value;
  return "";
}

// The alternate-key file names of a stored list, and what is wrong with it
// ("" when nothing).
struct Names {
  std::vector<std::string> files;
  std::string damage;
};

Names NamesOf(const std::string& altlist) {
  nsk::AltKeyList list;
  Names names;
  names.damage = nsk::DecodeAltKeyList(altlist, &list);
  names.files = std::move(list.files);
  return names;
}

std::string Joined(const Names& names) {
  std::string text;
  for (const std::string& file : names.files) {
    if (!text.empty()) text += ", ";
    text += Printable(file);
  }
  if (text.empty()) text = "(none)";
  if (!names.damage.empty()) text += " (damaged: " + names.damage + ")";
  return text;
}

std::string JsonList(const Names& names) {
  std::string text = "[";
  for (size_t i = 0; i < names.files.size(); ++i) {
    text += (i > 0 ? "," : "") + JsonString(names.files[i]);
  }
  return text + "]";
}

void ShowRun(const nsk::JournalRun& run, int64_t files, bool json, std::ostream& out) {
  if (json) {
    out << "{\"run\":" << run.id << ",\"time\":" << JsonString(run.started)
        << ",\"user\":" << JsonString(run.user) << ",\"program\":" << JsonString(run.program)
        << ",\"files\":" << files << "}\n";
  } else {
    out << "run " << run.id << "  " << run.started << "  " << run.user << "  " << run.program
        << "  " << files << (files == 1 ? " file" : " files") << "\n";
  }
}

void ShowChange(const nsk::JournalRun& run, const nsk::JournalEntry& entry, bool json,
                std::ostream& out) {
  const Names before = NamesOf(entry.before), after = NamesOf(entry.after);
  if (json) {
    out << "{\"run\":" << run.id << ",\"time\":" << JsonString(entry.time)
        << ",\"user\":" << JsonString(run.user) << ",\"program\":" << JsonString(run.program)
        << ",\"name\":" << JsonString(entry.file) << ",\"before\":" << JsonList(before)
        << ",\"after\":" << JsonList(after);
    if (!before.damage.empty()) out << ",\"before_damaged\":" << JsonString(before.damage);
    if (!after.damage.empty()) out << ",\"after_damaged\":" << JsonString(after.damage);
    out << "}\n";
  } else {
    out << entry.file << ": " << Joined(before) << " -> " << Joined(after) << "\n";
  }
}

// "2026-12-01" or "2026-12-01T08:00:00Z": a time the journal's texts can be
// compared with.
bool IsJournalTime(const std::string& text) {
  static const char kDate[] = "DDDD-DD-DD";
  static const char kTime[] = "DDDD-DD-DDTDD:DD:DDZ";
  auto fits = [&text](const char* form, size_t size) {
    if (text.size() != size) return false;
    for (size_t i = 0; i < size; ++i) {
      if (form[i] == 'D' ? (text[i] < '0' || text[i] > '9') : text[i] != form[i]) return false;
    }
    return true;
  };
  return fits(kDate, sizeof kDate - 1) || fits(kTime, sizeof kTime - 1);
}

std::string Forget(Node* node, const std::string& time, std::ostream& out) {
  if (!IsJournalTime(time)) {
    return "\"" + time + "\" is not a date: give YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ (UTC)";
  }
  int64_t runs = 0, entries = 0;
  if (nsk::Error e = node->catalog->ForgetBefore(time, &runs, &entries); !e.ok()) {
    return Describe(e, "cannot forget");
  }
  out << "forgot " << runs << (runs == 1 ? " run" : " runs") << " (" << entries
      << (entries == 1 ? " change" : " changes") << ") that ended before " << time << "\n";
  return "";
}

// What a run did to one file: the label before its first change and after
// its last.
struct FileChange {
  std::string file;
  std::string before;
  std::string after;
};

std::vector<FileChange> ChangesByFile(const std::vector<nsk::JournalEntry>& entries) {
  std::vector<FileChange> changes;
  std::map<std::string, size_t> index;
  for (const nsk::JournalEntry& entry : entries) {
    auto [it, first] = index.emplace(entry.file, changes.size());
    if (first) {
      changes.push_back({entry.file, entry.before, entry.after});
    } else {
      changes[it->second].after = entry.after;
    }
  }
  return changes;
}

std::string History(const Arguments& args, Node* node, Console& console) {
  std::ostream& out = console.out;
  if (args.Has("forget-before")) {
    if (args.Has("run") || args.Has("json") || !args.positional.empty()) {
      return "--forget-before goes alone";
    }
    return Forget(node, args.Value("forget-before"), out);
  }

  // Without a template every file's changes are shown.
  const bool every_file = args.positional.empty();
  TemplateFilter filter;
  if (!every_file) {
    if (std::string bad = filter.Set(*node, args.positional[0]); !bad.empty()) return bad;
  }
  auto shown = [&](const std::string& file) { return every_file || filter.Matches(file); };
  const bool json = args.Has("json");
  std::vector<nsk::JournalEntry> entries;

  if (args.Has("run")) {
    int64_t id = 0;
    if (std::string bad = RunId(node, args.Value("run"), &id); !bad.empty()) return bad;
    nsk::JournalRun run;
    if (nsk::Error e = node->catalog->GetRun(id, &run); !e.ok()) {
      return e.code == nsk::err::kNotFound ? "the journal holds no run " + std::to_string(id)
                                           : Describe(e, "cannot read the journal");
    }
    if (nsk::Error e = node->catalog->ReadRun(id, &entries); !e.ok()) {
      return Describe(e, "cannot read run " + std::to_string(id));
    }
    for (const nsk::JournalEntry& entry : entries) {
      if (shown(entry.file)) ShowChange(run, entry, json, out);
    }
    return "";
  }

  std::vector<nsk::JournalRun> runs;
  if (nsk::Error e = node->catalog->ListRuns(&runs); !e.ok()) {
    return Describe(e, "cannot read the journal");
  }
  for (const nsk::JournalRun& run : runs) {
    int64_t files = run.files;
    if (!every_file) {
      if (nsk::Error e = node->catalog->ReadRun(run.id, &entries); !e.ok()) {
        return Describe(e, "cannot read run " + std::to_string(run.id));
      }
      files = std::count_if(entries.begin(), entries.end(),
                            [&shown](const nsk::JournalEntry& e) { return shown(e.file); });
      if (files == 0) continue;
    }
    ShowRun(run, files, json, out);
  }
  return "";
}

std::string Undo(const Arguments& args, Node* node, Console& console) {
  std::ostream& out = console.out;
  nsk::User user;
  if (nsk::Error e = nsk::ProcessUser(&user); !e.ok()) return e.message;
  int64_t id = 0;
  if (std::string bad = RunId(node, args.positional[0], &id); !bad.empty()) return bad;
  std::vector<nsk::JournalEntry> entries;
  if (nsk::Error e = node->catalog->ReadRun(id, &entries); !e.ok()) {
    return e.code == nsk::err::kNotFound ? "the journal holds no run " + std::to_string(id)
                                         : Describe(e, "cannot read the journal");
  }
  const bool listonly = args.Has("listonly");
  const std::string since = "run " + std::to_string(id);
  // One line for a catalog that cannot be written, not one for each file.
  if (nsk::Error e = node->catalog->CheckWritable(); !listonly && !e.ok()) return e.message;

  int restored = 0, left = 0;
  auto leave = [&](const std::string& file, const std::string& why) {
    console.err << "nskfile undo: " << file << ": " << why << "\n";
    console.status = 1;
    ++left;
  };
  for (const FileChange& change : ChangesByFile(entries)) {
    nsk::FileEntry current;
    if (nsk::Error e = node->catalog->GetFile(change.file, &current); !e.ok()) {
      leave(change.file, e.code == nsk::err::kNotFound ? "purged since " + since
                                                       : Describe(e, "cannot read it"));
      continue;
    }
    if (current.altlist != change.after) {
      leave(change.file, "changed since " + since);
      continue;
    }
    if (!nsk::MayAccess(user, current.owner, current.security, nsk::Access::kWrite)) {
      leave(change.file, "user " + user.Text() + " may not write it (error 48)");
      continue;
    }
    if (!listonly) {
      // The label is compared again inside the write, so that a change made
      // by another process since it was read here is never overwritten.
      bool changed_meanwhile = false;
      nsk::Error e = node->catalog->ReplaceAltList(
          change.file, change.before, [&](const nsk::FileEntry& stored) -> int16_t {
            if (stored.altlist != change.after) {
              changed_meanwhile = true;
              return nsk::err::kFileBad;
            }
            return nsk::MayAccess(user, stored.owner, stored.security, nsk::Access::kWrite)
                       ? nsk::err::kNone
                       : nsk::err::kSecurity;
          });
      if (changed_meanwhile) {
        leave(change.file, "changed since " + since);
        continue;
      }
      if (!e.ok()) {
        leave(change.file, Describe(e, "cannot write its label"));
        continue;
      }
    }
    ++restored;
    out << change.file << (listonly ? ": to be restored" : ": restored") << "\n";
    const Names now = NamesOf(change.after), then = NamesOf(change.before);
    out << "    " << Joined(now) << " -> " << Joined(then) << "\n";
  }
  out << since << (listonly ? ": " : " undone: ") << restored
      << (restored == 1 ? " file" : " files") << (listonly ? " to be restored" : " restored");
  if (!listonly && restored > 0) out << " as run " << node->catalog->run();
  if (left > 0) out << ", " << left << " left as they are";
  out << "\n";
  return "";
}

}  // namespace

const Command kHistoryCommand = {
    .name = "history",
    .synopses = {"[TEMPLATE] [--run ID|last] [--json]", "--forget-before DATE"},
    .summary = "show the journal of label changes, or forget old runs",
    .details =
        "Shows the journal of label changes: one line per run (id, time, user, program,\n"
        "files changed), oldest first; with --run, one line per file that run changed,\n"
        "its alternate-key file names before -> after. With TEMPLATE, only the changes\n"
        "of the files it selects.\n",
    .options = {{"run", "ID|last", "the changes of one run (last: the newest)"},
                {"json", nullptr, "one JSON object a line"},
                {"forget-before", "DATE",
                 "forgets the runs whose last change is older than DATE (YYYY-MM-DD or "
                 "YYYY-MM-DDTHH:MM:SSZ, UTC); nothing else ever removes the journal's entries"}},
    .min_words = 0,
    .max_words = 1,
    .words_wanted = "give at most one template",
    .needs_node = true,
    .failure_status = 1,
    .run = &History,
};

const Command kUndoCommand = {
    .name = "undo",
    .synopses = {"ID|last [--listonly]"},
    .summary = "put back the labels a run changed",
    .details =
        "Puts back the labels a run changed, file by file, each in one atomic write\n"
        "journaled as a new run (so an undo can be undone). A file whose label is no\n"
        "longer what that run left is not touched: a line on standard error names it,\n"
        "and the exit status is 1.\n",
    .options = {{"listonly", nullptr, "show what would be put back; write nothing"}},
    .min_words = 1,
    .max_words = 1,
    .words_wanted = "give the run to undo, its number or last",
    .needs_node = true,
    .failure_status = 1,
    .run = &Undo,
};

}  // namespace nskfile
