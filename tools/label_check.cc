/*
 * Checks the alternate-key list of one head file and hands each finding to the caller's callback
 * as it is made. Check decodes the label, stops at a damaged one, and settles illegal or repeated
 * names itself. It passes every other name to CheckName, which asks the catalog through Look and
 * Referrers, and then checks the key descriptors' file numbers. CheckName reuses one Finding,
 * changing its reason and extra fields between calls. A failed catalog read ends the check at
 * once.
 */
#include "tools/label_check.h"

#include <algorithm>

#include "nsk/format/names.h"
#include "sys/numbers.h"
#include "tools/alt_file_names.h"

namespace nskfile {

const char* ReasonWords(Reason reason) {
  switch (reason) {
    case Reason::kIllegalName:
      return "illegal name";
    case Reason::kNamedTwice:
      return "named twice";
    case Reason::kAnotherNode:
      return "another node";
    case Reason::kNoSuchFile:
      return "no such file";
    case Reason::kNotKeySequenced:
      return "not key-sequenced";
    case Reason::kSharedWith:
      return "shared with";
    case Reason::kAwayFromCopy:
      return "away from its copy";
    case Reason::kOutside:
      return "outside";
    case Reason::kKeyFileNumber:
      return "key-file number out of range";
    case Reason::kDamagedLabel:
      return "damaged label";
  }
  // Reached only for a value outside the enumerators, since each enumerator returns inside the
  // switch.
  return "?";
}

bool IsWarning(Reason reason) { return reason == Reason::kAnotherNode; }

LabelCheck::LabelCheck(nsk::Catalog* catalog, const TemplateFilter* expected)
    : catalog_(catalog),
      expected_(expected),
      local_node_(nsk::UpperCase(catalog->settings().node_name)) {}

nsk::Error LabelCheck::Look(const std::string& name, bool* exists, int16_t* file_type) {
  int16_t file_code = 0;
  nsk::Error e = catalog_->GetFileType(name, file_type, &file_code);
  *exists = e.ok();
  // A missing file is an answer, not a failure: *exists is false and the check goes on. Any other
  // error leaves *exists false and is returned.
  if (e.code == sys::err::kNotFound) return nsk::Ok();
  return e;
}

nsk::Error LabelCheck::Check(const nsk::FileEntry& head,
                             const std::function<void(const Finding&)>& found) {
  nsk::AltKeyList list;
  // A label that does not decode yields this one finding; neither its names nor its keys are
  // examined.
  if (std::string damage = nsk::DecodeAltKeyList(head.altlist, &list); !damage.empty()) {
    Finding f;
    f.reason = Reason::kDamagedLabel;
    f.damage = damage;
    found(f);
    return nsk::Ok();
  }
  nsk::NameParts head_parts;
  nsk::SplitName(head.name.data(), static_cast<int16_t>(head.name.size()), nsk::NameMode::kExact,
                 &head_parts);
  // earlier[i] is the index of an earlier name for the same file, or kNotNamedBefore.
  const std::vector<size_t> earlier = EarlierNamings(list.files, local_node_);
  for (size_t i = 0; i < list.files.size(); ++i) {
    const std::string& name = list.files[i];
    Finding f;
    f.reason = Reason::kIllegalName;
    // f starts as an illegal-name finding with number and name filled in; only its reason changes
    // when it passes that test.
    f.number = i;
    f.name = name;
    if (!IsLegalAltFileName(name)) {
      found(f);
      continue;
    }
    if (earlier[i] != kNotNamedBefore) {
      f.reason = Reason::kNamedTwice;
      f.first_number = earlier[i];
      found(f);
      continue;
    }
    if (nsk::Error e = CheckName(head_parts, head.name, i, name, found); !e.ok()) return e;
  }
  for (size_t k = 0; k < list.keys.size(); ++k) {
    const nsk::AltKey& key = list.keys[k];
    // With 3 files, key-file numbers 0 to 2 pass; -1 or 3 is reported with file_count 3.
    if (key.file_number >= 0 && static_cast<size_t>(key.file_number) < list.files.size()) continue;
    Finding f;
    f.reason = Reason::kKeyFileNumber;
    f.number = k;
    f.key = key;
    f.file_count = list.files.size();
    found(f);
  }
  return nsk::Ok();
}

nsk::Error LabelCheck::CheckName(const nsk::NameParts& head, const std::string& head_name,
                                 size_t number, const std::string& name,
                                 const std::function<void(const Finding&)>& found) {
  Finding f;
  f.reason = Reason::kAnotherNode;
  f.number = number;
  f.name = name;
  nsk::NameParts parts;
  nsk::SplitName(name.data(), static_cast<int16_t>(name.size()), nsk::NameMode::kExact, &parts);
  // An empty node part counts as local. The node is cleared so that Join() gives a name this
  // catalog can look up, both here and for the copy below.
  const bool local = parts.node.empty() || parts.node == local_node_;
  parts.node.clear();
  if (!local) {
    found(f);
  } else {
    bool exists = false;
    int16_t file_type = 0;
    if (nsk::Error e = Look(parts.Join(), &exists, &file_type); !e.ok()) return e;
    // A missing or wrong-type file is reported, but the sharing and copy checks still run for it.
    if (!exists || file_type != sys::file_type::kKeySequenced) {
      f.reason = exists ? Reason::kNotKeySequenced : Reason::kNoSuchFile;
      found(f);
    }
    // A file of another node may be named by head files of that node, which
    // this catalog does not hold: sharing is asked of this node's files only.
    // One more than is shown, and this head file, which may be among them.
    std::vector<std::string> heads;
    // As current as the lookup above: one snapshot for the page's names.
    if (nsk::Error e = catalog_->Referrers(name, &heads, kSharersShown + 2,
                                           nsk::Catalog::AsOf::kPage);
        !e.ok()) {
      return e;
    }
    // The limit kSharersShown + 2 allows for this head file being returned. For example, 7
    // referrers including the head leave 6: more_sharers is set and 5 are kept.
    heads.erase(std::remove(heads.begin(), heads.end(), head_name), heads.end());
    if (!heads.empty()) {
      f.reason = Reason::kSharedWith;
      f.more_sharers = heads.size() > kSharersShown;
      heads.resize(std::min(heads.size(), kSharersShown));
      f.sharers = std::move(heads);
      found(f);
      // Cleared so later findings made from f carry no sharers.
      f.sharers.clear();
    }
  }

  // Where a restore to the head file's volume, or to its subvolume, put the
  // copy of the file named.
  nsk::NameParts copy = parts;
  // For example, with the head on $A.T, a name $B.S.F gives the copy $A.S.F and a name $A.U.F
  // gives $A.T.F. A remote name always takes the head's volume.
  if (!local || parts.volume != head.volume) {
    copy.volume = head.volume;
  } else if (parts.subvolume != head.subvolume) {
    copy.subvolume = head.subvolume;
  }
  // The copy is looked up only when it differs from the name itself, or when the name is remote.
  if (copy.volume != parts.volume || copy.subvolume != parts.subvolume || !local) {
    bool exists = false;
    int16_t file_type = 0;
    if (nsk::Error e = Look(copy.Join(), &exists, &file_type); !e.ok()) return e;
    if (exists) {
      f.reason = Reason::kAwayFromCopy;
      f.copy = copy.Join();
      found(f);
    }
  }

  // Asked of every legal, first-named file, remote or missing ones included.
  if (expected_ != nullptr && !expected_->MatchesRecorded(name)) {
    f.reason = Reason::kOutside;
    found(f);
  }
  return nsk::Ok();
}

}  // namespace nskfile
