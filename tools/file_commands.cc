// nskfile create, info, dup, purge and print.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <utility>

#include "nsk/format/alt_key_list.h"
#include "nsk/format/file_security.h"
#include "nsk/process/command_line.h"
#include "nsk/store/labels.h"
#include "nsk/format/names.h"
#include "sys/numbers.h"
#include "tools/alt_file_names.h"
#include "tools/alt_key_option.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/mapped_label.h"
#include "tools/name_map.h"
#include "tools/text.h"

namespace nskfile {
namespace {

// Accepts only text that is wholly a decimal integer in [low, high]. A trailing character such as
// "3x" leaves ptr short of end. A value too large for int sets ec to out of range. On any failure
// *value is left untouched, so the caller's default survives. For example, "65536" against high
// 65535 fails.
bool ParseNumber(const std::string& text, int low, int high, int* value) {
  int parsed = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
  if (text.empty() || ec != std::errc() || ptr != end || parsed < low || parsed > high) {
    return false;
  }
  *value = parsed;
  return true;
}

// Default keys, one per alternate-key file: specifiers "AA", "AB", ...,
// 4 bytes long, side by side from offset 0.
nsk::AltKey DefaultKey(int file_number) {
  nsk::AltKey key;
  // Packs two characters into the 16-bit specifier, high byte first, and lays the keys side by
  // side. File 1 gives 'A'<<8 | 'B', that is "AB", with offset 4. File 27 gives 27/26 = 1 and
  // 27%26 = 1, so "BB", with offset 108.
  key.specifier = static_cast<int16_t>(('A' + file_number / 26) << 8 | ('A' + file_number % 26));
  key.length = 4;
  key.offset = static_cast<int16_t>(4 * file_number);
  key.file_number = static_cast<int16_t>(file_number);
  return key;
}

// Create stores codes 32768 to 65535 as negative int16_t bit patterns, and this cast gives them
// back. For example, code 40000 is stored as -25536 and shown here as 40000.
uint16_t Code(const nsk::FileEntry& entry) { return static_cast<uint16_t>(entry.file_code); }

void ShowDetail(const nsk::FileEntry& entry, std::ostream& out) {
  nsk::AltKeyList list;
  // A label that does not decode still shows whatever keys and files the decode put in the list,
  // followed by the damage text.
  const std::string damage = nsk::DecodeAltKeyList(entry.altlist, &list);
  out << entry.name << "  type " << entry.file_type << "  code " << Code(entry) << "  owner "
      << entry.owner << "  secure " << entry.security << "  altkeys " << list.keys.size();
  for (const nsk::AltKey& k : list.keys) {
    out << " " << SpecifierText(k.specifier) << ":" << k.length << ":" << k.offset << ":"
        << k.file_number;
  }
  // Numbered as alter and the key descriptors number them.
  out << "  altfiles " << list.files.size();
  for (size_t i = 0; i < list.files.size(); ++i) {
    out << " (" << i << ", " << Printable(list.files[i]) << ")";
  }
  if (!damage.empty()) out << "  damaged label: " << damage;
  out << "\n";
}

// Unlike ShowDetail, this leaves out owner and security and gives only the count of keys.
// "damaged" appears only when the label does not decode.
void ShowJson(const nsk::FileEntry& entry, std::ostream& out) {
  nsk::AltKeyList list;
  const std::string damage = nsk::DecodeAltKeyList(entry.altlist, &list);
  out << "{\"name\":" << JsonString(entry.name) << ",\"type\":" << entry.file_type
      << ",\"code\":" << Code(entry) << ",\"altkeys\":" << list.keys.size() << ",\"altfiles\":[";
  for (size_t i = 0; i < list.files.size(); ++i) {
    out << (i > 0 ? "," : "") << JsonString(list.files[i]);
  }
  out << "]";
  if (!damage.empty()) out << ",\"damaged\":" << JsonString(damage);
  out << "}\n";
}

// Every option is checked before the catalog is touched. The first bad one returns its message and
// nothing is created. The type defaults to 3 and the code to 0.
std::string Create(const Arguments& args, Node* node, Console& console) {
  std::ostream& out = console.out;
  nsk::FileEntry entry;
  int type = 3;
  if (args.Has("type") && !ParseNumber(args.Value("type"), 0, 3, &type)) {
    return "--type \"" + args.Value("type") +
           "\" is not a file type: 0 unstructured, 1 relative, 2 entry-sequenced, "
           "3 key-sequenced";
  }
  entry.file_type = static_cast<int16_t>(type);
  int code = 0;
  if (args.Has("code") && !ParseNumber(args.Value("code"), 0, 65535, &code)) {
    return "--code \"" + args.Value("code") + "\" is not a file code 0 to 65535";
  }
  // The code, 0 to 65535, goes through uint16_t so the upper half fits the int16_t field as its
  // bit pattern.
  entry.file_code = static_cast<int16_t>(static_cast<uint16_t>(code));
  nsk::User owner;
  // The process's user is the default owner, which --owner replaces. A failure here stops create
  // even when --owner is given.
  if (nsk::Error e = ProcessUser(&owner); !e.ok()) return e.message;
  if (args.Has("owner") && !nsk::ParseUser(args.Value("owner"), &owner)) {
    return "--owner \"" + args.Value("owner") + "\" is not a user name such as SALES.JOE";
  }
  entry.owner = owner.Text();
  if (args.Has("secure")) {
    if (!nsk::LegalSecurity(args.Value("secure"))) {
      return "--secure \"" + args.Value("secure") +
             "\" is not four of A, G, O, - (read, write, execute, purge)";
    }
    // The security string is stored upper-cased, whatever case it was given in.
    entry.security = nsk::UpperCase(args.Value("secure"));
  }

  // positional[0] always exists, because the dispatcher has checked for exactly one word.
  if (std::string bad = FullFileName(*node, args.positional[0], false, &entry.name); !bad.empty()) {
    return bad;
  }

  const std::vector<std::string> altfiles = args.All("altfile");
  const std::vector<std::string> altkeys = args.All("altkey");
  // There are three cases. A raw list is stored unchecked, even for type 0. A type 0 file refuses
  // keys. Any other type gets a list built from the options.
  if (args.Has("raw-altlist")) {
    if (!altfiles.empty() || !altkeys.empty()) {
      return "--raw-altlist gives the whole list; it cannot go with --altfile or --altkey";
    }
    if (std::string bad = ParseHex(args.Value("raw-altlist"), &entry.altlist); !bad.empty()) {
      return "--raw-altlist: " + bad;
    }
  } else if (entry.file_type == 0) {
    if (!altfiles.empty() || !altkeys.empty()) {
      return "an unstructured file (--type 0) has no alternate keys";
    }
  } else {
    nsk::AltKeyList list;
    // The limit is checked on the count of options, before any name is completed.
    if (altfiles.size() > static_cast<size_t>(sys::kMaxAltKeyFilesInLabel)) {
      return "--altfile is given " + std::to_string(altfiles.size()) +
             " times; a label names at most " + std::to_string(sys::kMaxAltKeyFilesInLabel) +
             " alternate-key files";
    }
    for (const std::string& text : altfiles) {
      std::string name;
      if (std::string bad = FullFileName(*node, text, true, &name); !bad.empty()) {
        return "--altfile: " + bad;
      }
      list.files.push_back(name);
    }
    // Two alternate keys kept in one file would corrupt each other's index.
    const std::vector<size_t> earlier =
        EarlierNamings(list.files, node->catalog->settings().node_name);
    for (size_t i = 0; i < list.files.size(); ++i) {
      if (earlier[i] == kNotNamedBefore) continue;
      return "--altfile " + altfiles[earlier[i]] + " and --altfile " + altfiles[i] +
             " name one file, " + list.files[i] + " (alternate-key files " +
             std::to_string(earlier[i]) + " and " + std::to_string(i) + ")";
    }
    for (const std::string& text : altkeys) {
      nsk::AltKey key;
      if (std::string bad = ParseAltKeyOption(text, &key); !bad.empty()) {
        return "--altkey " + bad;
      }
      // The label limit is checked first, then the number of --altfile given. With two --altfile,
      // "AB:4:0:2" passes the first check and fails the second.
      if (key.file_number >= sys::kMaxAltKeyFilesInLabel) {
        return "--altkey " + text + " names alternate-key file " + std::to_string(key.file_number) +
               "; they are numbered 0 to " + std::to_string(sys::kMaxAltKeyFilesInLabel - 1);
      }
      if (key.file_number >= static_cast<int>(list.files.size())) {
        return "--altkey " + text + " names alternate-key file " + std::to_string(key.file_number) +
               ", but there are " + std::to_string(list.files.size()) +
               " --altfile (numbered from 0)";
      }
      list.keys.push_back(key);
    }
    // Default keys are added only when no --altkey is given. With any --altkey, a file that no key
    // names keeps none. Three --altfile with no --altkey get AA at offset 0, AB at 4 and AC at 8.
    if (altkeys.empty()) {
      for (size_t i = 0; i < list.files.size(); ++i) {
        list.keys.push_back(DefaultKey(static_cast<int>(i)));
      }
    }
    entry.altlist = nsk::EncodeAltKeyList(list);
  }

  if (nsk::Error e = node->catalog->CreateFile(entry); !e.ok()) {
    return Describe(e, "cannot create " + entry.name);
  }
  out << "created " << entry.name << "\n";
  return "";
}

// The numbers (from 0) of the alternate-key files of `altlist` that stand
// for `identity` (AltFileIdentity against `local_node`); none for a label
// that does not decode.
std::vector<size_t> NumbersNaming(const std::string& altlist, const std::string& identity,
                                  const std::string& local_node) {
  nsk::AltKeyList list;
  std::vector<size_t> numbers;
  // A damaged label counts as naming nothing. A label that names the file under several numbers
  // yields all of them.
  if (!nsk::DecodeAltKeyList(altlist, &list).empty()) return numbers;
  for (size_t i = 0; i < list.files.size(); ++i) {
    if (nsk::AltFileIdentity(list.files[i], local_node) == identity) numbers.push_back(i);
  }
  return numbers;
}

// info NAME --referrers: the head files whose labels name NAME, in catalog
// order, each with the numbers NAME stands under in its label.
std::string ShowReferrers(const Arguments& args, Node* node, Console& console) {
  std::ostream& out = console.out;
  std::string name;
  if (std::string bad = FullFileName(*node, args.positional[0], true, &name); !bad.empty()) {
    return bad;
  }
  std::vector<std::string> heads;
  // The heads come from a lookup made before the labels are read, so each label is read again and
  // checked below.
  if (nsk::Error e = node->catalog->Referrers(name, &heads); !e.ok()) {
    return Describe(e, "cannot find the files naming " + name);
  }
  const std::string& local_node = node->catalog->settings().node_name;
  // The asked name and each label entry both go through AltFileIdentity with the same local node,
  // so they are compared in one form rather than as spelled.
  const std::string identity = nsk::AltFileIdentity(name, local_node);
  std::string altlist;
  for (const std::string& head : heads) {
    nsk::Error e = node->catalog->GetAltList(head, &altlist);
    // Purged since the index was asked: it names nothing any more.
    if (e.code == nsk::err::kNotFound) continue;
    if (!e.ok()) return Describe(e, "cannot read the label of " + head);
    const std::vector<size_t> numbers = NumbersNaming(altlist, identity, local_node);
    // Its label changed since: the answer is the label as it is now.
    if (numbers.empty()) continue;
    if (args.Has("json")) {
      out << "{\"file\":" << JsonString(name) << ",\"referrer\":" << JsonString(head)
          << ",\"numbers\":[";
      for (size_t i = 0; i < numbers.size(); ++i) out << (i > 0 ? "," : "") << numbers[i];
      out << "]}\n";
    } else {
      // The text form is one line per head, such as "$DATA.SALES.ORDERS (0, 2)".
      out << head << " (";
      for (size_t i = 0; i < numbers.size(); ++i) out << (i > 0 ? ", " : "") << numbers[i];
      out << ")\n";
    }
  }
  return "";
}

std::string Info(const Arguments& args, Node* node, Console& console) {
  std::ostream& out = console.out;
  // --referrers is handled first, so it may go with --json but not with --detail. Without it,
  // --detail and --json exclude each other.
  if (args.Has("referrers")) {
    if (args.Has("detail")) return "--referrers lists head files; it cannot go with --detail";
    return ShowReferrers(args, node, console);
  }
  if (args.Has("detail") && args.Has("json")) return "choose one of --detail and --json";
  std::vector<nsk::FileEntry> files;
  if (std::string bad = MatchingFiles(node, args.positional[0], &files); !bad.empty()) {
    return bad;
  }
  // Output follows the order MatchingFiles returns, one line per entry in the chosen form.
  for (const nsk::FileEntry& entry : files) {
    if (args.Has("json")) {
      ShowJson(entry, out);
    } else if (args.Has("detail")) {
      ShowDetail(entry, out);
    } else {
      out << entry.name << "\n";
    }
  }
  return "";
}

// The name for the copy of `source`, a name the catalog gave.
std::string CopyName(const NameTarget& to, const std::string& source) {
  nsk::NameParts from;
  // The source name is split with kExact because it is a full name from the catalog. NameFor fills
  // TO's "*" parts from it. For example, '$NEW.*.*' with $OLD.A.B gives $NEW.A.B.
  nsk::SplitName(source.data(), static_cast<int16_t>(source.size()), nsk::NameMode::kExact, &from);
  return to.NameFor(from);
}

void ShowChanges(const MappedLabel& label, std::ostream& out) {
  for (const NameChange& change : label.changes) {
    // The old name goes through Printable because it comes from label bytes. The changes are those
    // of the last MapLabel call.
    out << "    " << Printable(change.old_name) << " -> " << change.new_name << "\n";
  }
}

std::string Dup(const Arguments& args, Node* node, Console& console) {
  std::ostream& out = console.out;
  const bool map_names = args.Has("map-names");
  // --map only adds rules after FROM=TO, so it is refused on its own.
  if (args.Has("map") && !map_names) return "--map adds rules to --map-names; give both";
  NameTarget to;
  if (std::string bad = ReadTarget(*node, args.positional[1], TargetNodes::kThisNode, &to);
      !bad.empty()) {
    return bad;
  }
  // dup's own FROM and TO are the first rule.
  NameMap map(*node);
  if (map_names) {
    if (std::string bad = map.AddRule(args.positional[0], to); !bad.empty()) return bad;
    for (const std::string& rule : args.All("map")) {
      if (std::string bad = map.AddOption(rule); !bad.empty()) return bad;
    }
  }
  std::vector<nsk::FileEntry> sources;
  if (std::string bad = MatchingFiles(node, args.positional[0], &sources); !bad.empty()) {
    return bad;
  }
  // Every copy gets its name before the first is made, so that a target that
  // several sources would share is found before anything is copied.
  std::vector<std::string> targets;
  for (const nsk::FileEntry& source : sources) targets.push_back(CopyName(to, source.name));
  // Each pair is compared once, reporting the earlier source first. From '$OLD.*.*' to '$NEW.A.*',
  // the sources $OLD.P.B and $OLD.Q.B would both become $NEW.A.B.
  for (size_t i = 1; i < targets.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (targets[i] == targets[j]) {
        return sources[j].name + " and " + sources[i].name + " would both be copied to " +
               targets[i];
      }
    }
  }
  // So is every label mapped: one that cannot be stops the dup before the
  // first copy.
  MappedLabel label;
  // This is a dry run on the labels as read now. `label` is overwritten each time, and only its
  // fault is looked at.
  if (map_names) {
    for (const nsk::FileEntry& source : sources) {
      MapLabel(map, source.altlist, &label);
      if (label.fault != 0) {
        return "the names of " + source.name + " cannot be mapped: " + label.why +
               "; nothing copied";
      }
    }
  }
  // Mapped again inside each copy's transaction, on the label as it is then.
  std::string refused;
  // The callback captures `label` by reference, so after each CopyFile it holds that copy's
  // mapping for ShowChanges. It records the reason in `refused`. The altlist is replaced only when
  // a name changed.
  const nsk::Catalog::LabelMap map_label = [&](std::string* altlist) {
    MapLabel(map, *altlist, &label);
    if (label.fault != 0) {
      refused = "its names cannot be mapped: " + label.why;
      return nsk::Fail(label.fault, refused);
    }
    if (label.changed()) *altlist = label.bytes;
    return nsk::Ok();
  };
  for (size_t i = 0; i < sources.size(); ++i) {
    const std::string what = "cannot copy " + sources[i].name + " to " + targets[i];
    // Without --map-names, no callback is passed, and the label is copied as it is.
    if (nsk::Error e =
            node->catalog->CopyFile(sources[i].name, targets[i], map_names ? map_label : nullptr);
        !e.ok()) {
      // A mapping refusal gives its own reason instead of Describe's wording. Copies already made
      // before the failing one stay in place.
      return refused.empty() ? Describe(e, what) : what + ": " + refused;
    }
    out << "copied " << sources[i].name << " to " << targets[i] << "\n";
    if (map_names) ShowChanges(label, out);
  }
  return "";
}

// Purge works in two passes. The first checks purge access on every selected file. The second
// purges them one at a time.
std::string Purge(const Arguments& args, Node* node, Console& console) {
  std::ostream& out = console.out;
  nsk::User user;
  if (nsk::Error e = nsk::ProcessUser(&user); !e.ok()) return e.message;
  std::vector<nsk::FileEntry> files;
  if (std::string bad = MatchingFiles(node, args.positional[0], &files); !bad.empty()) {
    return bad;
  }
  auto refused = [&user](const std::string& name) {
    return "user " + user.Text() + " may not purge " + name + " (error 48)";
  };
  // A template that selects one file the user may not purge purges none.
  for (const nsk::FileEntry& entry : files) {
    if (!nsk::MayAccess(user, entry.owner, entry.security, nsk::Access::kPurge)) {
      return refused(entry.name) + ": nothing purged";
    }
  }
  for (const nsk::FileEntry& entry : files) {
    // Asked again inside the purge, on the file as it is then.
    nsk::Error e = node->catalog->PurgeFile(entry.name, [&user](const nsk::FileEntry& stored) {
      return nsk::MayAccess(user, stored.owner, stored.security, nsk::Access::kPurge)
                 ? nsk::err::kNone
                 : nsk::err::kSecurity;
    });
    // A kSecurity error with no message is taken as the callback's refusal and worded as in the
    // first pass. Files purged before it stay purged.
    if (e.code == nsk::err::kSecurity && e.message.empty()) return refused(entry.name);
    if (!e.ok()) return Describe(e, "cannot purge " + entry.name);
    out << "purged " << entry.name << "\n";
  }
  return "";
}

std::string Print(const Arguments& args, Node* node, Console& console) {
  std::ostream& out = console.out;
  std::string name;
  if (std::string bad = FullFileName(*node, args.positional[0], false, &name); !bad.empty()) {
    return bad;
  }
  nsk::Error e = node->catalog->ReadRecords(name, [&out](const std::string& record) {
    // Each record is written as it comes, followed by a newline.
    out << record << "\n";
    return true;
  });
  // Reading records is allowed only on entry-sequenced files. The catalog's refusal for any other
  // type is reworded here.
  if (e.code == nsk::err::kNotAllowedOnType) return name + " is not an entry-sequenced file";
  if (!e.ok()) return Describe(e, "cannot read " + name);
  return "";
}

}  // namespace

// The dispatcher checks for exactly one word and opens the node before Create runs, so Create can
// use positional[0] and node without checks.
const Command kCreateCommand = {
    .name = "create",
    .synopses = {"NAME [--type N] [--code N] [--altfile NAME]... "
                 "[--altkey SPEC:LEN:OFFSET:FILENO]... [--raw-altlist HEX] [--owner GROUP.USER] "
                 "[--secure RWEP]"},
    .summary = "create a disk file with its label",
    .details = "Creates a disk file with its label.\n",
    .options = {{"type", "N",
                 "0 unstructured, 1 relative, 2 entry-sequenced, 3 key-sequenced (default 3)"},
                {"code", "N", "file code, 0 to 65535 (default 0)"},
                {"altfile", "NAME",
                 "the next alternate-key file (numbered from 0); at most 100, no two naming one "
                 "file",
                 true},
                {"altkey", "SPEC:LEN:OFFSET:FILENO",
                 "an alternate key: two-character specifier, length, offset and alternate-key "
                 "file number (one of the --altfile, 0 to 99); without --altkey each --altfile "
                 "gets one key",
                 true},
                {"raw-altlist", "HEX",
                 "the bytes of label items 100 to 104 exactly as given (words little-endian), "
                 "unchecked, for damaged labels; not with --altfile or --altkey"},
                {"owner", "GROUP.USER", "owner (default: NSK_USER, else SUPER.SUPER)"},
                {"secure", "RWEP",
                 "read, write, execute, purge: each A, G, O or - (default AAAA)"}},
    .min_words = 1,
    .max_words = 1,
    .words_wanted = "give exactly one file name",
    .needs_node = true,
    .failure_status = 1,
    .run = &Create,
};

// Both synopses share one count of one word. Whether that word is read as a template or a name
// depends only on --referrers.
const Command kInfoCommand = {
    .name = "info",
    .synopses = {"TEMPLATE [--detail] [--json]", "NAME --referrers [--json]"},
    .summary = "list the files a template selects, or the files that name a file",
    .details =
        "Lists the files TEMPLATE selects, one a line: the files a keymend run with that\n"
        "template visits. With --referrers, NAME is one file name, completed from the\n"
        "defaults, which may be on another node and need not exist: lists the head\n"
        "files whose labels name it, in catalog order, each with the numbers (from 0)\n"
        "of the alternate-key files that stand for it, as \"$DATA.SALES.ORDERS (0)\";\n"
        "no line, and exit status 0, when no label names it.\n",
    .options = {{"detail", nullptr,
                 "add type, code, owner, security, keys and alternate-key files"},
                {"json", nullptr,
                 "one JSON object a line: name, type, code, altkeys, altfiles; with "
                 "--referrers: file, referrer, numbers"},
                {"referrers", nullptr,
                 "the head files whose labels name the file NAME; not with --detail"}},
    .min_words = 1,
    .max_words = 1,
    .words_wanted = "give exactly one template, or one file name",
    .needs_node = true,
    .failure_status = 1,
    .run = &Info,
};

// Exactly two words are required, so Dup can use both positional[0] and positional[1].
const Command kDupCommand = {
    .name = "dup",
    .synopses = {"FROM TO [--map-names [--map FROM=TO]...]"},
    .summary = "copy files with their labels, as a restore does",
    .details =
        "Copies the files FROM selects with their labels. A part of TO that is \"*\" is\n"
        "taken from each source name: nskfile dup '$OLD.*.*' '$NEW.*.*'. TO holds no\n"
        "other wild card. The labels are copied unchanged, as a restore leaves them;\n"
        "with --map-names each copy's alternate-key file names are mapped as remap maps\n"
        "them, by the rule FROM=TO and then the --map rules, the first that matches a\n"
        "name deciding. A label that cannot be mapped (damaged, naming a file twice,\n"
        "past the limits) stops the dup before the first copy.\n",
    .options = {{"map-names", nullptr,
                 "map the copies' alternate-key file names by FROM=TO and the --map rules"},
                {"map", "FROM=TO", "a further rule, after FROM=TO (as remap --map)", true}},
    .min_words = 2,
    .max_words = 2,
    .words_wanted = "give a source and a target",
    .needs_node = true,
    .failure_status = 1,
    .run = &Dup,
};

// Purge has no options. The only check on the user's access is done inside Purge itself.
const Command kPurgeCommand = {
    .name = "purge",
    .synopses = {"TEMPLATE"},
    .summary = "remove the files a template selects",
    .details =
        "Removes the files TEMPLATE selects, each with its label, which the journal\n"
        "keeps. The user NSK_USER names needs purge access to each (the fourth\n"
        "character of its security string); when one is missing, nothing is purged.\n",
    .options = {},
    .min_words = 1,
    .max_words = 1,
    .words_wanted = "give exactly one template",
    .needs_node = true,
    .failure_status = 1,
    .run = &Purge,
};

// Print takes one full file name and no options.
const Command kPrintCommand = {
    .name = "print",
    .synopses = {"NAME"},
    .summary = "write the records of an entry-sequenced file",
    .details = "Writes the records of an entry-sequenced file, one a line.\n",
    .options = {},
    .min_words = 1,
    .max_words = 1,
    .words_wanted = "give exactly one file name",
    .needs_node = true,
    .failure_status = 1,
    .run = &Print,
};

}  // namespace nskfile
