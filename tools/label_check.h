// What nskfile check finds wrong with the alternate-key list of one head
// file: the rules, apart from how the command shows what they find.
//
// Each alternate-key file name of the label is asked, in this order, and
// each answer that is not "fine" is one Finding:
//
//   illegal name       the label write would not take it; nothing else is
//                      asked of it
//   named twice        an earlier number of the same label stands for the
//                      same file (nsk::AltFileIdentity); nothing else is
//                      asked of it: what is true of the file is said under
//                      the earlier number
//   another node       (a warning) its node part is not this node's; the
//                      file cannot be looked up, nor who else names it
//   no such file       it names no file of this node
//   not key-sequenced  it names a file of another type
//   shared with        the label of another head file names the same file
//                      (Catalog::Referrers), whether or not the template
//                      selects that head file
//   away from its copy the name leaves the head file's node or volume while
//                      the same subvolume and file id exist on the head
//                      file's volume; or, on the head file's volume, it
//                      leaves the head file's subvolume while the same file
//                      id exists in that subvolume: where a restore to
//                      another volume or subvolume put the copy
//   outside            with an expected template: it does not select the
//                      name (TemplateFilter::MatchesRecorded)
//
// Then each key descriptor whose key-file number is negative or not below
// the number of alternate-key files is one Finding. A label that does not
// decode is one Finding (damaged label) and nothing else.
//
// Lookups: one for the file a local name names, one Referrers, and one for
// the copy only when the name leaves the head file's place, all as of the
// page of the search (nsk/store/catalog.h, *How current a read is*): one
// snapshot for the page's names, and a file that many head files name is
// looked up once per bound, not once per name. A warning is a name that
// may be right; every other finding is a problem.
#ifndef KEYMEND_TOOLS_LABEL_CHECK_H_
#define KEYMEND_TOOLS_LABEL_CHECK_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "nsk/format/alt_key_list.h"
#include "nsk/store/catalog.h"
#include "tools/template_search.h"

namespace nskfile {

enum class Reason {
  kIllegalName,
  kNamedTwice,
  kAnotherNode,
  kNoSuchFile,
  kNotKeySequenced,
  kSharedWith,
  kAwayFromCopy,
  kOutside,
  kKeyFileNumber,  // a key descriptor, not a file name
  kDamagedLabel,   // the label as a whole
};

// The words that name a reason: "no such file", "shared with", ... The
// same words mark keymend's dry run where the two say the same thing.
const char* ReasonWords(Reason reason);

// Only kAnotherNode is a warning.
bool IsWarning(Reason reason);

// At most this many other head files are named in one finding of
// kSharedWith: the first made (Catalog::Referrers with a limit), so that a
// file named by thousands costs no more to check than one named by two.
constexpr size_t kSharersShown = 5;

struct Finding {
  Reason reason = Reason::kIllegalName;
  // The alternate-key file (kKeyFileNumber: the key descriptor), numbered
  // from 0 in the label's order.
  size_t number = 0;
  std::string name;  // the name as recorded; "" for a key or a damaged label

  size_t first_number = 0;           // kNamedTwice: the earlier number
  std::vector<std::string> sharers;  // kSharedWith: the first kSharersShown others
  bool more_sharers = false;         // kSharedWith: there are others besides
  std::string copy;                  // kAwayFromCopy: the name of the copy
  nsk::AltKey key;                   // kKeyFileNumber
  size_t file_count = 0;             // kKeyFileNumber: the alternate-key files
  std::string damage;                // kDamagedLabel: what is wrong
};

class LabelCheck {
 public:
  // REQUIRES: `catalog` outlives this object, and so does `expected` when
  // passed (nullptr: no name is outside).
  LabelCheck(nsk::Catalog* catalog, const TemplateFilter* expected);

  // Calls `found` for each finding of the label of `head`, in the order
  // above, name by name. Fails only when the catalog cannot be read; the
  // findings made before are reported.
  nsk::Error Check(const nsk::FileEntry& head, const std::function<void(const Finding&)>& found);

 private:
  // The findings of the legal name `name`, number `number`, of `head`.
  nsk::Error CheckName(const nsk::NameParts& head, const std::string& head_name, size_t number,
                       const std::string& name, const std::function<void(const Finding&)>& found);
  // *exists: whether the file `name` (this node's) exists, and its type.
  nsk::Error Look(const std::string& name, bool* exists, int16_t* file_type);

  nsk::Catalog* catalog_;
  const TemplateFilter* expected_;
  std::string local_node_;  // "\NODE", upper case
};

}  // namespace nskfile

#endif  // KEYMEND_TOOLS_LABEL_CHECK_H_
