// nskfile remap: the alternate-key file names of every head file a template
// selects given new names by rules (name_map.h), as a restore maps names, and
// reported in the shape of keymend's report.
//
// The head files are those keymend visits for the same template, in the
// same order (template_search.h), and a head file is what keymend takes for
// one: a structured file whose label names at least one alternate key.
// Each label is read and written as alter writes one (label_write.h), only
// when a name changes. With --listonly nothing is written, and the outcome
// of each head file is predicted as far as it can be without writing: a
// damaged label (59), a list that would name a file twice or pass the
// limits (21, mapped_label.h), no write access (48).
//
// One head file is in hand at a time and the search walks the node page by
// page, so the memory used does not grow with the node.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "nsk/store/labels.h"
#include "sys/numbers.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/label_check.h"
#include "tools/label_write.h"
#include "tools/mapped_label.h"
#include "tools/name_map.h"
#include "tools/template_search.h"
#include "tools/text.h"

namespace nskfile {
namespace {

// keymend's: the head file's name is written over it, and its outcome
// follows from column 40.
constexpr char kFiller[] = ". . . . . . . . . . . . . . . . . . .  ";

constexpr int kStatusDangling = 3;

enum class Outcome { kOk, kModified, kToBeModified, kInError };

const char* OutcomeText(Outcome outcome) {
  switch (outcome) {
    case Outcome::kOk:
      return "OK";
    case Outcome::kModified:
      return "modified";
    case Outcome::kToBeModified:
      return "to be modified";
    case Outcome::kInError:
      return "in error";
  }
  return "";
}

// True when `stored` names no alternate key (N = 0), which keymend passes
// over as no head file. A list too short to hold N is damaged, not empty.
bool NamesNoKey(const std::string& stored) {
  return stored.empty() || (stored.size() >= 2 && stored[0] == 0 && stored[1] == 0);
}

// "s" when `count` is not 1.
const char* Plural(size_t count) { return count == 1 ? "" : "s"; }

class Remap {
 public:
  Remap(Node* node, const NameMap& map, nsk::User user, bool listonly, bool json, std::ostream& out)
      : node_(node),
        map_(map),
        rules_(node->defaults),
        labels_(node->catalog.get(), &rules_, std::move(user)),
        local_node_(nsk::UpperCase(node->defaults.node)),
        listonly_(listonly),
        json_(json),
        out_(out) {}

  // One file the template selected. False when the walk must stop: the
  // catalog could not be read (failure()).
  bool Visit(const nsk::FileEntry& entry) {
    matched_ = true;
    if (entry.file_type == sys::file_type::kUnstructured) return true;
    const std::string* stored = &entry.altlist;
    if (!listonly_) {
      // Read through the label procedures, so that the write goes on only
      // if nobody changed the label in between.
      const int16_t e =
          labels_.ReadAltList(entry.name.data(), static_cast<int16_t>(entry.name.size()), &fresh_);
      if (e == sys::err::kNotFound) return true;  // purged since the search found it
      if (e != 0) {
        label_.changes.clear();
        Report(entry.name, Outcome::kInError, e);
        return true;
      }
      stored = &fresh_;
    }
    if (NamesNoKey(*stored)) return true;
    MapLabel(map_, *stored, &label_);
    if (!label_.damage.empty()) {
      Report(entry.name, Outcome::kInError, label_.fault);
      return true;
    }
    if (!label_.changed()) {
      Report(entry.name, Outcome::kOk, 0);
      return true;
    }
    if (!LookUpNewNames()) return false;
    int16_t error = label_.fault;
    if (error == 0) error = listonly_ ? PredictWrite(entry) : Write(entry.name);
    const Outcome done = listonly_ ? Outcome::kToBeModified : Outcome::kModified;
    Report(entry.name, error == 0 ? done : Outcome::kInError, error);
    return true;
  }

  // After the walk: the last line, and the exit status into *status.
  void Finish(int* status) {
    const int64_t run = node_->catalog->run();
    if (json_) {
      out_ << "{\"changed\":" << changed_ << ",\"ok\":" << ok_ << ",\"in_error\":" << in_error_
           << ",\"listonly\":" << (listonly_ ? "true" : "false") << ",\"run\":" << run << "}\n";
    } else {
      out_ << "remap: " << changed_ << " label" << Plural(changed_)
           << (listonly_ ? " to be changed, " : " changed, ") << ok_ << " OK, " << in_error_
           << " in error";
      if (!listonly_ && run != 0) {
        out_ << "; run " << run << ", nskfile undo " << run << " puts "
             << (changed_ == 1 ? "it" : "them") << " back";
      }
      out_ << "\n";
    }
    *status = in_error_ > 0 ? 1 : dangling_ ? kStatusDangling : 0;
  }

  bool matched() const { return matched_; }
  const nsk::Error& failure() const { return failure_; }

 private:
  // Sets the mark of each new name: why it names no key-sequenced file of
  // this node, as check says it. False when the catalog could not be read.
  bool LookUpNewNames() {
    marks_.assign(label_.changes.size(), nullptr);
    for (size_t i = 0; i < label_.changes.size(); ++i) {
      const NameChange& change = label_.changes[i];
      if (change.named_twice) {
        marks_[i] = ReasonWords(Reason::kNamedTwice);
        continue;
      }
      nsk::NameParts parts;
      nsk::SplitName(change.new_name.data(), static_cast<int16_t>(change.new_name.size()),
                     nsk::NameMode::kExact, &parts);
      if (!parts.node.empty() && parts.node != local_node_) {
        marks_[i] = ReasonWords(Reason::kAnotherNode);
        continue;
      }
      parts.node.clear();
      int16_t file_type = 0, file_code = 0;
      const nsk::Error e = node_->catalog->GetFileType(parts.Join(), &file_type, &file_code);
      if (e.code == sys::err::kNotFound) {
        marks_[i] = ReasonWords(Reason::kNoSuchFile);
      } else if (!e.ok()) {
        failure_ = e;
        return false;
      } else if (file_type != sys::file_type::kKeySequenced) {
        marks_[i] = ReasonWords(Reason::kNotKeySequenced);
      }
      if (marks_[i] != nullptr) dangling_ = true;
    }
    return true;
  }

  // What the write would answer, as far as it can be told without writing.
  int16_t PredictWrite(const nsk::FileEntry& entry) const {
    if (node_->catalog->read_only() ||
        !nsk::MayAccess(labels_.user(), entry.owner, entry.security, nsk::Access::kWrite)) {
      return sys::err::kSecurity;
    }
    return 0;
  }

  int16_t Write(const std::string& head) {
    int16_t error_item = 0;
    return WriteAltKeyList(labels_, head, label_.bytes, &error_item);
  }

  void Report(const std::string& head, Outcome outcome, int16_t error) {
    switch (outcome) {
      case Outcome::kOk:
        ++ok_;
        break;
      case Outcome::kInError:
        ++in_error_;
        break;
      default:
        ++changed_;
    }
    // The changes are shown whatever came of them: made, to be made, or
    // refused (a head file in error with a name that names a file twice).
    const bool show_changes = outcome != Outcome::kOk && label_.damage.empty();
    if (json_) {
      out_ << "{\"file\":" << JsonString(head) << ",\"outcome\":\"" << OutcomeText(outcome)
           << "\",\"error\":" << error << ",\"changes\":[";
      for (size_t i = 0; show_changes && i < label_.changes.size(); ++i) {
        const NameChange& change = label_.changes[i];
        out_ << (i > 0 ? "," : "") << "{\"old\":" << JsonString(change.old_name)
             << ",\"new\":" << JsonString(change.new_name)
             << ",\"mark\":" << JsonString(marks_[i] != nullptr ? marks_[i] : "") << "}";
      }
      out_ << "]}\n";
      return;
    }
    line_.assign(kFiller);
    line_.replace(0, std::min(head.size(), line_.size()), head, 0, line_.size());
    if (outcome == Outcome::kInError) {
      line_ += " in error: " + std::to_string(error);
    } else {
      line_ += OutcomeText(outcome);
    }
    line_ += '\n';
    for (size_t i = 0; show_changes && i < label_.changes.size(); ++i) {
      const NameChange& change = label_.changes[i];
      line_ += "    " + Printable(change.old_name) + " -> " + change.new_name;
      if (marks_[i] != nullptr) line_ += std::string("  (") + marks_[i] + ")";
      line_ += '\n';
    }
    out_ << line_;
  }

  Node* node_;
  const NameMap& map_;
  nsk::NameRules rules_;
  nsk::Labels labels_;
  std::string local_node_;
  bool listonly_;
  bool json_;
  std::ostream& out_;

  // Reused from head file to head file.
  std::string fresh_;
  MappedLabel label_;
  std::vector<const char*> marks_;  // by change; nullptr: in place
  std::string line_;

  bool matched_ = false;
  bool dangling_ = false;
  size_t changed_ = 0, ok_ = 0, in_error_ = 0;
  nsk::Error failure_;
};

std::string RunRemap(const Arguments& args, Node* node, Console& console) {
  NameMap map(*node);
  for (const std::string& rule : args.All("map")) {
    if (std::string bad = map.AddOption(rule); !bad.empty()) return bad;
  }
  nsk::User user;
  if (nsk::Error e = nsk::ProcessUser(&user); !e.ok()) return e.message;
  const std::string& text = args.positional[0];
  Remap remap(node, map, user, args.Has("listonly"), args.Has("json"), console.out);
  const std::string search = ForEachSelectedFile(
      node, text, [&remap](const nsk::FileEntry& entry) { return remap.Visit(entry); });
  if (!search.empty()) return search;
  if (!remap.failure().ok()) return Describe(remap.failure(), "cannot read the catalog");
  if (!remap.matched()) return "no file matches " + ShownTemplate(*node, text);
  remap.Finish(&console.status);
  return "";
}

}  // namespace

const Command kRemapCommand = {
    .name = "remap",
    .synopses = {"TEMPLATE --map FROM=TO [--map FROM=TO]... [--listonly] [--json]"},
    .summary = "map alternate-key file names by rules, as a restore maps names",
    .details =
        "Maps the alternate-key file names in the labels of the head files TEMPLATE\n"
        "selects (the files keymend visits) by the rules: a name takes the TO of the\n"
        "first rule whose FROM matches it, and stays as it is when none does. FROM is\n"
        "a template; without a node part it matches names of this node only. Each part\n"
        "of TO is a name or a whole * ($* for the volume, \\* for the node), which keeps\n"
        "that part of the old name; a TO without a node part names this node. A rule\n"
        "that maps every name onto itself is refused. A label is written, as alter\n"
        "writes it, only when a name changes. The report is keymend's, each change a\n"
        "line OLD -> NEW marked (no such file), (not key-sequenced), (another node) or\n"
        "(named twice: the label is refused); then the counts and the run to undo.\n"
        "Exit status 0; 1 when a head file was in error; 3 when none was, but a new\n"
        "name names no file or one not key-sequenced; 2 when remap itself failed.\n",
    .options = {{"map", "FROM=TO", "a rule; the first whose FROM matches a name maps it", true,
                 true},
                {"listonly", nullptr, "say what would change, and write nothing"},
                {"json", nullptr,
                 "one JSON object a line: file, outcome, error and changes (old, new, mark); "
                 "then the counts"}},
    .min_words = 1,
    .max_words = 1,
    .words_wanted = "give exactly one template",
    .needs_node = true,
    .failure_status = 2,
    .run = &RunRemap,
};

}  // namespace nskfile
