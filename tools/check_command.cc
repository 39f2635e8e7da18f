// nskfile check: every alternate-key file name recorded in the labels of
// the files a template selects that points at nothing, at the wrong file,
// or at a file another head file uses too (tools/label_check.h has the
// rules).
//
// check only reads. It walks the matching files page by page and asks the
// rules of each label in turn, keeping nothing from one head file to the
// next, so a node of any size is checked in constant memory.
#include <ostream>
#include <string>

#include "tools/alt_key_option.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/label_check.h"
#include "tools/template_search.h"
#include "tools/text.h"

namespace nskfile {
namespace {

// The text line of a finding. The lines of a missing, illegal, mistyped or
// other node's name and of a damaged label keep the words they always had,
// for the scripts that read them.
void WriteText(const std::string& head, const Finding& f, const std::string& expected,
               std::ostream& out) {
  if (f.reason == Reason::kDamagedLabel) {
    out << head << ": damaged label (" << f.damage << ")\n";
    return;
  }
  if (f.reason == Reason::kKeyFileNumber) {
    out << head << " -> KEY (" << f.number << ", " << SpecifierText(f.key.specifier)
        << "): key-file number " << f.key.file_number << ", but ";
    if (f.file_count == 0) {
      out << "no alternate-key files\n";
    } else {
      out << f.file_count << " alternate-key file" << (f.file_count == 1 ? "" : "s") << "\n";
    }
    return;
  }
  out << head << " -> ALTFILE (" << f.number << ", " << Printable(f.name)
      << "): " << ReasonWords(f.reason);
  switch (f.reason) {
    case Reason::kNamedTwice:
      out << " (first as " << f.first_number << ")";
      break;
    case Reason::kSharedWith:
      for (size_t i = 0; i < f.sharers.size(); ++i) out << (i > 0 ? ", " : " ") << f.sharers[i];
      if (f.more_sharers) out << ", ... and more";
      break;
    case Reason::kAwayFromCopy:
      out << ": " << f.copy << " exists";
      break;
    case Reason::kOutside:
      out << " " << expected;
      break;
    default:
      break;
  }
  out << "\n";
}

void WriteJson(const std::string& head, const Finding& f, const std::string& expected,
               std::ostream& out) {
  out << "{\"file\":" << JsonString(head);
  if (f.reason == Reason::kKeyFileNumber) {
    out << ",\"key\":" << f.number
        << ",\"specifier\":" << JsonString(SpecifierText(f.key.specifier))
        << ",\"file_number\":" << f.key.file_number << ",\"altfiles\":" << f.file_count;
  } else if (f.reason != Reason::kDamagedLabel) {
    out << ",\"altfile\":" << JsonString(f.name) << ",\"number\":" << f.number;
  }
  out << ",\"reason\":" << JsonString(ReasonWords(f.reason));
  switch (f.reason) {
    case Reason::kDamagedLabel:
      out << ",\"damaged\":" << JsonString(f.damage);
      break;
    case Reason::kNamedTwice:
      out << ",\"first_number\":" << f.first_number;
      break;
    case Reason::kSharedWith:
      out << ",\"shared_with\":[";
      for (size_t i = 0; i < f.sharers.size(); ++i) {
        out << (i > 0 ? "," : "") << JsonString(f.sharers[i]);
      }
      out << "],\"more\":" << (f.more_sharers ? "true" : "false");
      break;
    case Reason::kAwayFromCopy:
      out << ",\"copy\":" << JsonString(f.copy);
      break;
    case Reason::kOutside:
      out << ",\"template\":" << JsonString(expected);
      break;
    default:
      break;
  }
  out << ",\"class\":\"" << (IsWarning(f.reason) ? "warning" : "problem") << "\"}\n";
}

std::string Check(const Arguments& args, Node* node, Console& console) {
  const bool json = args.Has("json");
  // The expected template is read before any label is.
  TemplateFilter expected;
  std::string expected_shown;
  if (args.Has("expect")) {
    const std::string text = args.Value("expect");
    if (std::string bad = expected.Set(*node, text, TemplateFilter::Nodes::kAny); !bad.empty()) {
      return "--expect: " + bad;
    }
    expected_shown = ShownTemplate(*node, text);
  }
  LabelCheck check(node->catalog.get(), args.Has("expect") ? &expected : nullptr);

  bool matched = false, problem = false, warning = false;
  nsk::Error failed;
  const std::string& text = args.positional[0];
  std::string search = ForEachSelectedFile(node, text, [&](const nsk::FileEntry& entry) {
    matched = true;
    if (entry.altlist.empty()) return true;  // not a head file
    failed = check.Check(entry, [&](const Finding& f) {
      (IsWarning(f.reason) ? warning : problem) = true;
      if (json) {
        WriteJson(entry.name, f, expected_shown, console.out);
      } else {
        WriteText(entry.name, f, expected_shown, console.out);
      }
    });
    return failed.ok();
  });
  if (!search.empty()) return search;
  if (!failed.ok()) return Describe(failed, "cannot read the catalog");
  if (!matched) return "no file matches " + ShownTemplate(*node, text);
  console.status = problem || (warning && args.Has("strict")) ? 1 : 0;
  return "";
}

}  // namespace

const Command kCheckCommand = {
    .name = "check",
    .synopses = {"TEMPLATE [--expect TEMPLATE] [--strict] [--json]"},
    .summary = "show the alternate-key file names that are dangling, wrong or shared",
    .details =
        "Looks up every alternate-key file name in the labels of the files TEMPLATE\n"
        "selects and shows, one a line, each thing found wrong with one:\n"
        "  HEAD -> ALTFILE (N, NAME): REASON\n"
        "      N numbers the alternate-key files from 0, as alter does; REASON is\n"
        "      no such file, not key-sequenced, illegal name, another node,\n"
        "      named twice (first as N), shared with HEAD2[, HEAD3]...,\n"
        "      away from its copy: NAME2 exists, or outside TEMPLATE (--expect)\n"
        "  HEAD -> KEY (I, SPEC): key-file number F, but M alternate-key files\n"
        "  HEAD: damaged label (WHY)\n"
        "A name may get several lines. \"another node\" is a warning: the name may be\n"
        "right. Every other line is a problem. Exit status 0 when no problem was found,\n"
        "1 when one was (with --strict, also a warning), 2 when the check itself failed.\n",
    .options = {{"expect", "TEMPLATE",
                 "every name must be one this template selects (it may name other nodes); "
                 "each other name is shown as outside TEMPLATE"},
                {"strict", nullptr, "exit status 1 for a warning too"},
                {"json", nullptr,
                 "one JSON object a line: file, altfile, number, reason, the reason's details "
                 "and class (problem or warning); for a key, key, specifier and file_number; "
                 "for a damaged label, damaged (why)"}},
    .min_words = 1,
    .max_words = 1,
    .words_wanted = "give exactly one template",
    .needs_node = true,
    .failure_status = 2,
    .run = &Check,
};

}  // namespace nskfile
