// nskfile alter: alternate-key file names of one label mended by hand.
//
// alter writes the label exactly as a Guardian program would, through
// FILE_ALTERLIST_ (nsk::Labels::AlterList): as the process's user, with its
// write access checked, journaled, and all of the list or none of it. A
// list that the write would refuse, or that names one file twice
// (tools/alt_file_names.h), is refused before anything is written.
#include <charconv>
#include <set>
#include <string>
#include <vector>

#include "nsk/format/alt_key_list.h"
#include "nsk/store/labels.h"
#include "nsk/format/names.h"
#include "sys/numbers.h"
#include "tools/alt_file_names.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/label_write.h"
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
  // Two alternate keys kept in one file would corrupt each other's index.
  const std::vector<size_t> earlier =
      EarlierNamings(list.files, node->catalog->settings().node_name);
  for (size_t i = 0; i < list.files.size(); ++i) {
    if (earlier[i] == kNotNamedBefore) continue;
    return "alternate-key files " + std::to_string(earlier[i]) + " (" + list.files[earlier[i]] +
           ") and " + std::to_string(i) + " (" + list.files[i] + ") of " + head +
           " would name one file; give one of them another name in the same command";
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

}  // namespace nskfile
