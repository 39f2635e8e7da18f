// Where names go: the TO of dup, and the rules FROM=TO by which remap and
// dup --map-names give the alternate-key file names of a label new ones, as
// a restore maps the names of what it restores.
//
// A TO is a file name completed from the defaults, [\NODE.]$VOL.SUBVOL.FILEID,
// each part a name or a whole "*" (written "$*" for the volume), which takes
// the same part of the name it maps (dup: of the source's name). Any other
// wild card, or a brace group, would have nothing in that name to stand
// for, and is refused. Its node part, where one may be given:
//   none     the new name has none: it is on this node
//   \NODE    the new name has that node part (this node's too)
//   \*       the new name keeps the old one's node part, or its lack of one
//
// A rule is FROM=TO, split at the first "=". FROM is a template with
// keymend's wild cards and brace groups, matched against names as labels
// record them (TemplateFilter with Nodes::kAny): without a node part it
// matches names of this node only, with one the names of the nodes it names.
// A name is mapped by the first rule whose FROM matches it; when none does,
// it stays exactly as recorded. A new name that stands for the file the old
// one stands for (nsk::AltFileIdentity: case, and this node's part or none,
// do not count) is no change either, and the recorded bytes stay.
//
// A rule given with --map that maps every name it matches onto itself is
// refused as a mistake: each part of TO is "*" or FROM's own literal part,
// and the node part is unchanged (TO's is \*, or names the node FROM names,
// this node counting the same as none).
#ifndef KEYMEND_TOOLS_NAME_MAP_H_
#define KEYMEND_TOOLS_NAME_MAP_H_

#include <string>
#include <vector>

#include "nsk/format/names.h"
#include "tools/node.h"
#include "tools/template_search.h"

namespace nskfile {

// The parts of a TO, upper case: each a name or "*".
struct NameTarget {
  std::string node;  // "" none, "*" the old name's, else "\NODE"
  std::string volume;
  std::string subvolume;
  std::string file;

  // The new name for the name split into `old`.
  std::string NameFor(const nsk::NameParts& old) const;
};

// Which node parts a TO may have.
enum class TargetNodes {
  kThisNode,  // dup's TO: none, or this node's, which is dropped
  kAny,       // a rule's TO: any node, or \* (see above)
};

// Reads `text` as a TO. Returns "" and fills *to, or the line that says what
// is wrong with it.
std::string ReadTarget(const Node& node, const std::string& text, TargetNodes nodes,
                       NameTarget* to);

// The rules of one command, in the order given.
class NameMap {
 public:
  // REQUIRES: `node` outlives this object.
  explicit NameMap(const Node& node) : node_(node) {}

  // Adds the rule `from`=`to` after the others (dup's own FROM and TO).
  // Returns "" or the line that says what is wrong with `from`.
  std::string AddRule(const std::string& from, const NameTarget& to);

  // Adds the rule of one --map value, "FROM=TO". Returns "" or one line that
  // begins with --map "FROM=TO": and says why the rule is refused.
  std::string AddOption(const std::string& text);

  bool empty() const { return rules_.empty(); }

  // This node's name, "\NODE", against which AltFileIdentity tells names apart.
  const std::string& local_node() const { return node_.defaults.node; }

  // True, with the new name in *mapped, when the rules change `recorded`;
  // false when it stays as recorded (*mapped untouched).
  bool Map(const std::string& recorded, std::string* mapped) const;

 private:
  struct Rule {
    TemplateFilter from;
    NameTarget to;
  };

  const Node& node_;
  std::vector<Rule> rules_;
};

}  // namespace nskfile

#endif  // KEYMEND_TOOLS_NAME_MAP_H_
