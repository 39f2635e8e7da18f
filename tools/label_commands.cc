// nskfile alter and check: one alternate-key file name of a label mended by
// hand, and every recorded name that points at nothing found.
//
// alter writes the label exactly as a Guardian program would, through
// FILE_ALTERLIST_ (nsk::Labels::AlterList): as the process's user, with its
// write access checked, journaled, and all of the list or none of it. check
// only reads; it walks the matching files page by page and looks up each
// recorded name, so a node of any size is checked in constant memory.
#include <charconv>
#include <set>
#include <string>
#include <vector>

#include "nsk/format/alt_key_list.h"
#include "nsk/format/names.h"
#include "nsk/store/labels.h"
#include "sys/numbers.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/label_write.h"
#include "tools/template_search.h"
#include "tools/text.h"

namespace nskfile {
namespace {

// One --altfile N:NEWNAME, read against the label.
struct Rename {
  size_t number = 0;
  std::string name;  // completed
};

// "NAME has 2 alternate-key files, numbered 0 to 1", for the messages that
// refuse a number.
std::string FileCount(const std::string& head, size_t count) {
  if (count == 0) return head + " has no alternate-key files";
  if (count == 1) return head + " has 1 alternate-key file, number 0";
  return head + " has " + std::to_string(count) + " alternate-key files, numbered 0 to " +
         std::to_string(count - 1);
}

// Reads `text` ("N:NEWNAME") against the decoded list of `head`. Returns ""
// and fills *rename, or why not.
std::string ReadRename(const Node& node, const std::string& head, const nsk::AltKeyList& list,
                       const std::string& text, Rename* rename) {
  const std::string option = "--altfile \"" + text + "\": ";
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return option + "give N:NEWNAME";
  const std::string number = text.substr(0, colon);
  const char* end = number.data() + number.size();
  auto [ptr, ec] = std::from_chars(number.data(), end, rename->number);
  if (number.empty() || ec != std::errc() || ptr != end) {
    return option + "\"" + number + "\" is not an alternate-key file number; " +
           FileCount(head, list.files.size());
  }
  if (rename->number >= list.files.size()) return option + FileCount(head, list.files.size());
  if (std::string bad = FullFileName(node, text.substr(colon + 1), true, &rename->name);
      !bad.empty()) {
    return option + bad;
  }
  return "";
}

// True when `name` may stand in a label as an alternate-key file name. The
// list codec owns that rule; a list of this one name asks it.
bool IsLegalAltFileName(const std::string& name) {
  nsk::AltKeyList one;
  one.files.push_back(name);
  int16_t item = 0;
  return nsk::CheckAltKeyListForWrite(nsk::EncodeAltKeyList(one), &item) == sys::err::kNone;
}

// Why `name`, recorded in a label, names no key-sequenced file of this node:
// a reason, or nullptr when it names one. Fails only when the catalog cannot
// be read.
nsk::Error WhyDangling(nsk::Catalog& catalog, const std::string& name, const char** reason) {
  *reason = nullptr;
  if (!IsLegalAltFileName(name)) {
    *reason = "illegal name";
    return nsk::Ok();
  }
  nsk::NameParts parts;
  nsk::SplitName(name.data(), static_cast<int16_t>(name.size()), nsk::NameMode::kExact, &parts);
  if (!parts.node.empty() && parts.node != nsk::UpperCase(catalog.settings().node_name)) {
    *reason = "another node";
    return nsk::Ok();
  }
  parts.node.clear();
  int16_t file_type = 0, file_code = 0;
  nsk::Error e = catalog.GetFileType(parts.Join(), &file_type, &file_code);
  if (e.code == sys::err::kNotFound) {
    *reason = "no such file";
    return nsk::Ok();
  }
  if (!e.ok()) return e;
  if (file_type != sys::file_type::kKeySequenced) *reason = "not key-sequenced";
  return nsk::Ok();
}

std::string Alter(const Arguments& args, Node* node, Console& console) {
  const std::vector<std::string> options = args.All("altfile");
  nsk::User user;
  if (nsk::Error e = nsk::ProcessUser(&user); !e.ok()) return e.message;
  std::string head;
  if (std::string bad = FullFileName(*node, args.positional[0], false, &head); !bad.empty()) {
    return bad;
  }
  // Read through the label procedures, so that the write below goes on only
  // if nobody changed the label in between.
  const nsk::NameRules rules(node->defaults);
  nsk::Labels labels(node->catalog.get(), &rules, user);
  std::string stored;
  if (const int16_t e =
          labels.ReadAltList(head.data(), static_cast<int16_t>(head.size()), &stored)) {
    if (e == sys::err::kNotFound) return "no file " + head + " (error 11)";
    return "cannot read the label of " + head + ": error " + std::to_string(e);
  }
  nsk::AltKeyList list;
  if (std::string damage = nsk::DecodeAltKeyList(stored, &list); !damage.empty()) {
    return "the label of " + head + " is damaged (" + damage + "); it is left as it is";
  }

  const std::vector<std::string> before = list.files;
  std::vector<size_t> order;  // the numbers, as the options give them
  std::set<size_t> given;
  for (const std::string& text : options) {
    Rename rename;
    if (std::string bad = ReadRename(*node, head, list, text, &rename); !bad.empty()) return bad;
    if (!given.insert(rename.number).second) {
      return "alternate-key file " + std::to_string(rename.number) + " is given more than once";
    }
    list.files[rename.number] = rename.name;
    order.push_back(rename.number);
  }
  // A name this command did not touch may be what stops the write; say which.
  for (size_t i = 0; i < list.files.size(); ++i) {
    if (!IsLegalAltFileName(list.files[i])) {
      return "alternate-key file " + std::to_string(i) + " of " + head + ", \"" +
             Printable(list.files[i]) +
             "\", is no legal file name; give it a new one in the same command";
    }
  }

  int16_t error_item = 0;
  switch (const int16_t e =
              WriteAltKeyList(labels, head, nsk::EncodeAltKeyList(list), &error_item)) {
    case sys::err::kNone:
      break;
    case sys::err::kNotFound:
      return "no file " + head + " (error 11)";
    case sys::err::kSecurity: {
      if (nsk::Error read_only = node->catalog->CheckWritable(); !read_only.ok()) {
        return read_only.message;
      }
      nsk::FileEntry entry;
      node->catalog->GetFile(head, &entry);
      return user.Text() + " may not write " + head + " (owner " + entry.owner + ", security " +
             entry.security + "): error 48";
    }
    case sys::err::kLocked:
      return "the label of " + head +
             " was changed by another process since it was read; nothing written (error 73)";
    case sys::err::kIllegalCount:
      return "the new alternate-key list of " + head + " is refused: error 21 in item " +
             std::to_string(sys::kItemAltKeyCount + error_item);
    default:
      return "cannot write the label of " + head + ": error " + std::to_string(e);
  }
  bool changed = false;
  for (size_t i : order) {
    if (list.files[i] == before[i]) continue;
    console.out << head << ": " << Printable(before[i]) << " -> " << list.files[i] << "\n";
    changed = true;
  }
  if (!changed) console.out << head << ": unchanged\n";
  return "";
}

std::string Check(const Arguments& args, Node* node, Console& console) {
  std::ostream& out = console.out;
  const bool json = args.Has("json");
  bool matched = false, found = false;
  nsk::Error failed;
  // Each alternate-key file with its number, as alter takes it.
  auto report = [&](const std::string& head, size_t number, const std::string& altfile,
                    const char* reason) {
    found = true;
    if (json) {
      out << "{\"file\":" << JsonString(head) << ",\"altfile\":" << JsonString(altfile)
          << ",\"number\":" << number << ",\"reason\":" << JsonString(reason) << "}\n";
    } else {
      out << head << " -> ALTFILE (" << number << ", " << Printable(altfile) << "): " << reason
          << "\n";
    }
  };
  auto report_damage = [&](const std::string& head, const std::string& damage) {
    found = true;
    if (json) {
      out << "{\"file\":" << JsonString(head)
          << ",\"reason\":\"damaged label\",\"damaged\":" << JsonString(damage) << "}\n";
    } else {
      out << head << ": damaged label (" << damage << ")\n";
    }
  };
  nsk::Catalog& catalog = *node->catalog;
  const std::string& text = args.positional[0];
  std::string search = ForEachSelectedFile(node, text, [&](const nsk::FileEntry& entry) {
    matched = true;
    if (entry.altlist.empty()) return true;  // not a head file
    nsk::AltKeyList list;
    if (std::string damage = nsk::DecodeAltKeyList(entry.altlist, &list); !damage.empty()) {
      report_damage(entry.name, damage);
      return true;
    }
    for (size_t i = 0; i < list.files.size(); ++i) {
      const char* reason = nullptr;
      failed = WhyDangling(catalog, list.files[i], &reason);
      if (!failed.ok()) return false;
      if (reason != nullptr) report(entry.name, i, list.files[i], reason);
    }
    return true;
  });
  if (!search.empty()) return search;
  if (!failed.ok()) return Describe(failed, "cannot read the catalog");
  if (!matched) return "no file matches " + ShownTemplate(*node, text);
  console.status = found ? 1 : 0;
  return "";
}

}  // namespace

const Command kAlterCommand = {
    .name = "alter",
    .synopses = {"NAME --altfile N:NEWNAME [--altfile N:NEWNAME]..."},
    .summary = "change alternate-key file names in the label of one head file",
    .details =
        "Changes alternate-key file names recorded in the label of the head file NAME,\n"
        "in one label write as FILE_ALTERLIST_ makes it: journaled, as the user of\n"
        "NSK_USER, who needs write access to NAME, and every name or none.\n",
    .options = {{"altfile", "N:NEWNAME",
                 "alternate-key file N (numbered from 0, in the label's order) gets the name "
                 "NEWNAME, completed from the defaults; it may name another node",
                 true, true}},
    .min_words = 1,
    .max_words = 1,
    .words_wanted = "give exactly one file name",
    .needs_node = true,
    .failure_status = 1,
    .run = &Alter,
};

const Command kCheckCommand = {
    .name = "check",
    .synopses = {"TEMPLATE [--json]"},
    .summary = "show the alternate-key file names that point at nothing",
    .details =
        "Looks up every alternate-key file name in the labels of the files TEMPLATE\n"
        "selects and shows each one that is no key-sequenced file of this node:\n"
        "  HEAD -> ALTFILE (N, NAME): REASON\n"
        "                             N numbers the alternate-key files from 0, as\n"
        "                             alter does; REASON is no such file,\n"
        "                             not key-sequenced, illegal name or another node\n"
        "  HEAD: damaged label (WHY)  the label's list cannot be read\n"
        "Exit status 0 when every name is in place, 1 when a line was shown, 2 when\n"
        "the check itself failed.\n",
    .options = {{"json", nullptr,
                 "one JSON object a line: file, altfile, number and reason; for a damaged label file, "
                 "reason and damaged (why)"}},
    .min_words = 1,
    .max_words = 1,
    .words_wanted = "give exactly one template",
    .needs_node = true,
    .failure_status = 2,
    .run = &Check,
};

}  // namespace nskfile
