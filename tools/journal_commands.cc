// nskfile history and undo: the trail of label changes the catalog keeps
// (nsk/store/catalog.h, "The journal"), and the way back.
//
// history                 one line per run, oldest first:
//                           run 7  2026-12-11T19:20:05Z  SUPER.SUPER  keymend  3 files
//                             finished  keymend $NEW.SALES.*,$NEW.SALES
//                         (on one line): its state, the run an undo undoes,
//                         the command line
// history --run ID|last   one line per change of that run:
//                           $NEW.SALES.ORDERS: $OLD.SALES.ALT1 -> $NEW.SALES.ALT1
//                         (several names of one label are joined by ", "; a
//                         label that came or went with its file is "created
//                         with" or "purged with" its names)
// --json                  the same as one JSON object a line
// TEMPLATE                only the changes of files that match it
// history --forget-before DATE [--listonly]
//                         forgets the runs whose last change is older, but
//                         none that is still going or being undone
//
// undo ID|last            puts back, file by file, the label each file had
//                         before that run, where the label is still what the
//                         run left; each write is journaled as a run of its
//                         own, which records the run it undoes. Decide()
//                         says what becomes of each file, for --listonly
//                         and for the write alike, and the write asks it
//                         again inside its transaction.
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

std::string Count(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// True when run `run` is undone: an undo of it went to its end and left
// no file as it was.
bool Undone(const std::vector<nsk::JournalRun>& runs, const nsk::JournalRun& run) {
  return std::any_of(runs.begin(), runs.end(), [&run](const nsk::JournalRun& undo) {
    return undo.undoes == run.id && undo.state == nsk::RunState::kFinished && undo.exit_status == 0;
  });
}

// "7" into *id, or "last": for history the newest run, for undo the newest
// run that is over and that is neither an undo nor undone. Returns "" or
// why not.
std::string RunId(Node* node, const std::string& text, bool undoable, int64_t* id) {
  if (text == "last") {
    std::vector<nsk::JournalRun> runs;
    if (nsk::Error e = node->catalog->ListRuns(&runs); !e.ok()) {
      return Describe(e, "cannot read the journal");
    }
    if (runs.empty()) return "the journal holds no run";
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
      if (!undoable || (run->over() && run->undoes == 0 && !Undone(runs, *run))) {
        *id = run->id;
        return "";
      }
    }
    return "the journal holds no run that has ended and is neither an undo nor undone";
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

// ---- history ---------------------------------------------------------------

// "finished", "finished (exit 1)", "running (process 4711)", ...
std::string StateText(const nsk::JournalRun& run) {
  std::string text = nsk::RunStateName(run.state);
  if (run.state == nsk::RunState::kRunning) {
    text += " (process " + std::to_string(run.pid) + ")";
  } else if ((run.state == nsk::RunState::kFinished || run.state == nsk::RunState::kWriteError) &&
             run.exit_status > 0) {
    text += " (exit " + std::to_string(run.exit_status) + ")";
  }
  return text;
}

// The command line as it was typed, "" when the run did not record one.
std::string CommandText(const nsk::JournalRun& run) {
  if (run.pid == 0) return "";
  return run.program + (run.command_line.empty() ? "" : " " + run.command_line);
}

void ShowRun(const nsk::JournalRun& run, int64_t files, bool json, std::ostream& out) {
  const std::string command = CommandText(run);
  if (json) {
    out << "{\"run\":" << run.id << ",\"time\":" << JsonString(run.started)
        << ",\"user\":" << JsonString(run.user) << ",\"program\":" << JsonString(run.program)
        << ",\"files\":" << files << ",\"state\":" << JsonString(nsk::RunStateName(run.state));
    if (run.exit_status >= 0) out << ",\"exit\":" << run.exit_status;
    if (!run.ended.empty()) out << ",\"ended\":" << JsonString(run.ended);
    if (run.pid != 0) out << ",\"pid\":" << run.pid;
    if (run.undoes != 0) out << ",\"undoes\":" << run.undoes;
    if (!command.empty()) out << ",\"command\":" << JsonString(command);
    out << "}\n";
  } else {
    out << "run " << run.id << "  " << run.started << "  " << run.user << "  " << run.program
        << "  " << Count(files, "file", "files") << "  " << StateText(run);
    if (run.undoes != 0) out << "  undoes run " << run.undoes;
    if (!command.empty()) out << "  " << Printable(command);
    out << "\n";
  }
}

void ShowChange(const nsk::JournalRun& run, const nsk::JournalEntry& entry, bool json,
                std::ostream& out) {
  const Names before = NamesOf(entry.before), after = NamesOf(entry.after);
  if (json) {
    out << "{\"run\":" << run.id << ",\"time\":" << JsonString(entry.time)
        << ",\"user\":" << JsonString(run.user) << ",\"program\":" << JsonString(run.program)
        << ",\"name\":" << JsonString(entry.file);
    if (entry.kind == nsk::ChangeKind::kCreate) out << ",\"change\":\"create\"";
    if (entry.kind == nsk::ChangeKind::kPurge) out << ",\"change\":\"purge\"";
    out << ",\"before\":" << JsonList(before) << ",\"after\":" << JsonList(after);
    if (!before.damage.empty()) out << ",\"before_damaged\":" << JsonString(before.damage);
    if (!after.damage.empty()) out << ",\"after_damaged\":" << JsonString(after.damage);
    out << "}\n";
  } else if (entry.kind == nsk::ChangeKind::kCreate) {
    out << entry.file << ": created with " << Joined(after) << "\n";
  } else if (entry.kind == nsk::ChangeKind::kPurge) {
    out << entry.file << ": purged with " << Joined(before) << "\n";
  } else {
    out << entry.file << ": " << Joined(before) << " -> " << Joined(after) << "\n";
  }
}

// True for "2026-12-01" or "2026-12-01T08:00:00Z", a day or a second of the
// calendar (years 0001 to 9999, UTC): a time the journal's texts can be
// compared with. 2026-02-30 and 24:00:00 are none.
bool IsCalendarTime(const std::string& text) {
  static const char kDate[] = "DDDD-DD-DD";
  static const char kTime[] = "DDDD-DD-DDTDD:DD:DDZ";
  auto fits = [&text](const char* form, size_t size) {
    if (text.size() != size) return false;
    for (size_t i = 0; i < size; ++i) {
      if (form[i] == 'D' ? (text[i] < '0' || text[i] > '9') : text[i] != form[i]) return false;
    }
    return true;
  };
  if (!fits(kDate, sizeof kDate - 1) && !fits(kTime, sizeof kTime - 1)) return false;
  auto number = [&text](size_t at, size_t digits) {
    int n = 0;
    for (size_t i = at; i < at + digits; ++i) n = n * 10 + (text[i] - '0');
    return n;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (year < 1 || month < 1 || month > 12 || day < 1 ||
      day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) {
    return false;
  }
  return text.size() == 10 || (number(11, 2) < 24 && number(14, 2) < 60 && number(17, 2) < 60);
}

std::string Forget(Node* node, const std::string& time, bool listonly, std::ostream& out) {
  if (!IsCalendarTime(time)) {
    return "\"" + time +
           "\" is no day or time of the calendar: give YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ (UTC)";
  }
  nsk::Forgotten forgotten;
  if (nsk::Error e = node->catalog->ForgetBefore(time, listonly, &forgotten); !e.ok()) {
    return Describe(e, "cannot forget");
  }
  if (listonly && !forgotten.runs.empty()) {
    std::vector<nsk::JournalRun> runs;
    if (nsk::Error e = node->catalog->ListRuns(&runs); !e.ok()) {
      return Describe(e, "cannot read the journal");
    }
    for (const nsk::JournalRun& run : runs) {
      if (std::binary_search(forgotten.runs.begin(), forgotten.runs.end(), run.id)) {
        ShowRun(run, run.files, false, out);
      }
    }
  }
  out << (listonly ? "would forget " : "forgot ") << Count(forgotten.runs.size(), "run", "runs")
      << " (" << Count(forgotten.entries, "change", "changes")
      << ") whose last change is older than " << time;
  const char* keep = listonly ? "would keep " : "kept ";
  if (!forgotten.going.empty()) {
    out << "; " << keep << Count(forgotten.going.size(), "run", "runs") << " still going";
  }
  if (!forgotten.being_undone.empty()) {
    out << "; " << keep << Count(forgotten.being_undone.size(), "run", "runs") << " being undone";
  }
  out << "\n";
  return "";
}

std::string History(const Arguments& args, Node* node, Console& console) {
  std::ostream& out = console.out;
  if (args.Has("forget-before")) {
    if (args.Has("run") || args.Has("json") || !args.positional.empty()) {
      return "--forget-before goes alone, or with --listonly";
    }
    return Forget(node, args.Value("forget-before"), args.Has("listonly"), out);
  }
  if (args.Has("listonly")) return "--listonly goes with --forget-before";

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
    if (std::string bad = RunId(node, args.Value("run"), false, &id); !bad.empty()) return bad;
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

// ---- undo ------------------------------------------------------------------

// What a run did to one file: the label before its first entry and after
// its last, and what makes its entries unfit to be put back.
struct FileChange {
  std::string file;
  std::string before;
  std::string after;
  nsk::ChangeKind kind = nsk::ChangeKind::kLabel;  // kCreate or kPurge: the file came or went
  bool broken = false;  // an entry's before is not the after of the one before it
};

std::vector<FileChange> ChangesByFile(const std::vector<nsk::JournalEntry>& entries) {
  std::vector<FileChange> changes;
  std::map<std::string, size_t> index;
  for (const nsk::JournalEntry& entry : entries) {
    auto [it, first] = index.emplace(entry.file, changes.size());
    if (first) {
      changes.push_back({entry.file, entry.before, entry.after, entry.kind});
      continue;
    }
    FileChange& change = changes[it->second];
    if (entry.before != change.after) change.broken = true;
    change.after = entry.after;
    if (change.kind == nsk::ChangeKind::kLabel) change.kind = entry.kind;
  }
  return changes;
}

// What undo does with one file.
struct Decision {
  enum Kind { kRestore, kAlready, kRefuse } kind = kRefuse;
  std::string why;  // of a refusal
};

// Decides what becomes of `change`, a file of run `since` ("run 7"), whose
// label is now `current` (nullptr: the file is gone), for `user`. The
// journal's rows are not taken on trust: the label to put back must be one
// the platform would write, the rows of one file must follow one another,
// and the label now must be what the run left, or already what it found.
Decision Decide(const FileChange& change, const nsk::FileEntry* current, const nsk::User& user,
                const std::string& since) {
  auto refuse = [](std::string why) { return Decision{Decision::kRefuse, std::move(why)}; };
  if (change.kind == nsk::ChangeKind::kCreate) {
    return refuse("created by " + since + ": undo purges no file");
  }
  if (change.kind == nsk::ChangeKind::kPurge) {
    return refuse("purged by " + since + ": undo re-creates no file");
  }
  if (change.broken) return refuse("its entries in " + since + " do not follow one another");
  int16_t item = 0;
  if (!change.before.empty() && nsk::CheckAltKeyListForWrite(change.before, &item) != 0) {
    nsk::AltKeyList list;
    const std::string damage = nsk::DecodeAltKeyList(change.before, &list);
    return refuse(
        "its label before " + since + " is not one the platform writes (error 21 at item " +
        std::to_string(sys::kItemAltKeyCount + item) + (damage.empty() ? "" : ": " + damage) + ")");
  }
  if (current == nullptr) return refuse("purged since " + since);
  if (current->altlist == change.before) return Decision{Decision::kAlready, ""};
  if (current->altlist != change.after) return refuse("changed since " + since);
  if (!nsk::MayAccess(user, current->owner, current->security, nsk::Access::kWrite)) {
    return refuse("user " + user.Text() + " may not write it (error 48)");
  }
  return Decision{Decision::kRestore, ""};
}

std::string Undo(const Arguments& args, Node* node, Console& console) {
  std::ostream& out = console.out;
  nsk::Catalog& catalog = *node->catalog;
  nsk::User user;
  if (nsk::Error e = nsk::ProcessUser(&user); !e.ok()) return e.message;
  int64_t id = 0;
  if (std::string bad = RunId(node, args.positional[0], true, &id); !bad.empty()) return bad;
  nsk::JournalRun run;
  if (nsk::Error e = catalog.GetRun(id, &run); !e.ok()) {
    return e.code == nsk::err::kNotFound ? "the journal holds no run " + std::to_string(id)
                                         : Describe(e, "cannot read the journal");
  }
  const std::string since = "run " + std::to_string(id);
  // A run still going would go on changing what is put back; an undo still
  // going would take this one's writes for changes made since.
  if (run.state == nsk::RunState::kRunning) {
    return since + " is still going (process " + std::to_string(run.pid) +
           "): undo it once it has ended";
  }
  if (nsk::Error e = catalog.CheckNoOtherUndo(id); !e.ok()) return e.message;
  std::vector<nsk::JournalEntry> entries;
  if (nsk::Error e = catalog.ReadRun(id, &entries); !e.ok()) {
    return Describe(e, "cannot read the journal");
  }
  const bool listonly = args.Has("listonly");
  if (!listonly) {
    // One line for a catalog that cannot be written, not one for each file.
    if (nsk::Error e = catalog.CheckWritable(); !e.ok()) return e.message;
    catalog.SetUndoing(id);
  }

  int restored = 0, already = 0, left = 0;
  auto leave = [&](const std::string& file, const std::string& why) {
    console.err << "nskfile undo: " << file << ": " << why << "\n";
    console.status = 1;
    ++left;
  };
  for (const FileChange& change : ChangesByFile(entries)) {
    nsk::FileEntry current;
    Decision decision;
    if (nsk::Error e = catalog.GetFile(change.file, &current); e.ok()) {
      decision = Decide(change, &current, user, since);
    } else if (e.code == nsk::err::kNotFound) {
      decision = Decide(change, nullptr, user, since);
    } else {
      leave(change.file, Describe(e, "cannot read it"));
      continue;
    }
    if (decision.kind == Decision::kRestore && !listonly) {
      // Decided again inside the write, on the label as stored, so that a
      // change made by another process since it was read here is never
      // overwritten.
      bool decided = false;
      nsk::Error e = catalog.ReplaceAltList(
          change.file, change.before, [&](const nsk::FileEntry& stored) -> int16_t {
            decided = true;
            decision = Decide(change, &stored, user, since);
            return decision.kind == Decision::kRestore ? nsk::err::kNone : nsk::err::kLocked;
          });
      // Another undo of this run began meanwhile: it goes on, this one stops.
      if (e.code == nsk::err::kFileInUse) return e.message;
      if (!decided && e.code == nsk::err::kNotFound)
        decision = Decide(change, nullptr, user, since);
      if (!e.ok() && decision.kind == Decision::kRestore) {
        leave(change.file, Describe(e, "cannot write its label"));
        continue;
      }
    }
    if (decision.kind == Decision::kRefuse) {
      leave(change.file, decision.why);
      continue;
    }
    if (decision.kind == Decision::kAlready) {
      // Put back by an undo of this run that was cut short, or by hand; not
      // by one still going, which would count it too.
      if (nsk::Error e = catalog.CheckNoOtherUndo(id); !e.ok()) return e.message;
      ++restored;
      ++already;
      out << change.file << ": already restored\n";
      continue;
    }
    ++restored;
    out << change.file << (listonly ? ": to be restored" : ": restored") << "\n";
    const Names now = NamesOf(change.after), then = NamesOf(change.before);
    out << "    " << Joined(now) << " -> " << Joined(then) << "\n";
  }
  out << since << (listonly ? ": " : " undone: ") << Count(restored, "file", "files")
      << (listonly ? " to be restored" : " restored");
  if (already > 0) out << " (" << already << " already)";
  if (!listonly && catalog.run() != 0) out << " as run " << catalog.run();
  if (left > 0) out << ", " << left << " left as they are";
  out << "\n";
  return "";
}

}  // namespace

const Command kHistoryCommand = {
    .name = "history",
    .synopses = {"[TEMPLATE] [--run ID|last] [--json]", "--forget-before DATE [--listonly]"},
    .summary = "show the journal of label changes, or forget old runs",
    .details =
        "Shows the journal of label changes: one line per run, oldest first: its id,\n"
        "when it began, user, program, files changed, its state (running, finished,\n"
        "break, abend, write-error, interrupted: its process is gone without an end,\n"
        "or unknown: recorded before runs kept one), the run an undo undoes, and the\n"
        "command line. With --run, one line per file that run changed, its\n"
        "alternate-key file names before -> after, or the names a label was created\n"
        "or purged with. With TEMPLATE, only the changes of the files it selects.\n",
    .options = {{"run", "ID|last", "the changes of one run (last: the newest)"},
                {"json", nullptr, "one JSON object a line"},
                {"forget-before", "DATE",
                 "forgets the runs whose last change is older than DATE (YYYY-MM-DD or "
                 "YYYY-MM-DDTHH:MM:SSZ, UTC, a day of the calendar), but none still going or "
                 "being undone, and says how many runs and changes; nothing else ever removes "
                 "the journal's entries"},
                {"listonly", nullptr,
                 "with --forget-before: show the runs it would forget; forget nothing"}},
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
        "journaled as a new run that records the run it undoes (so an undo can be\n"
        "undone). last is the newest run that has ended (finished, stopped or\n"
        "interrupted) and is neither an undo nor undone (by an undo that finished\n"
        "with exit status 0). A run still going is refused, and so is a second undo of\n"
        "a run while one is going. A file already back to its label before the run\n"
        "counts as restored, so a rerun finishes an undo that was cut short. A file\n"
        "whose label is no longer what that run left, whose journal entries do not\n"
        "hold together, whose label before is not one the platform writes, or that\n"
        "the run created or purged, is not touched: a line on standard error names it\n"
        "and says why, and the exit status is 1.\n",
    .options = {{"listonly", nullptr,
                 "say what the undo would do, file by file and in the exit status; write "
                 "nothing"}},
    .min_words = 1,
    .max_words = 1,
    .words_wanted = "give the run to undo, its number or last",
    .needs_node = true,
    .failure_status = 1,
    .run = &Undo,
};

}  // namespace nskfile
