// The files a TEMPLATE argument of nskfile selects: exactly those keymend
// visits for the same template, so that `nskfile info` previews a run.
//
// The search is keymend's own. For the length of one search a platform
// (nsk/process/platform.h) with the tool's defaults is installed behind the
// seam, and the extended-wild-card search of lib/filename_search.h runs on
// it as the action loop runs it: the template widened to a system pattern
// for the catalog's search, each name it delivers kept only when
// STRINGMATCHX matches it against the template's internal pattern,
// qualified by FILENAME_RESOLVE_. Every wild card and brace group means
// what it means to keymend, and a template keymend refuses is refused.
//
// The journal names files that may be gone, so history cannot search the
// catalog. TemplateFilter asks the two questions of that search of one
// name: would the catalog's search deliver it (the system pattern, by
// part: nsk/store/pattern.h), and does STRINGMATCHX match it.
#ifndef KEYMEND_TOOLS_TEMPLATE_SEARCH_H_
#define KEYMEND_TOOLS_TEMPLATE_SEARCH_H_

#include <functional>
#include <string>

#include "nsk/store/catalog.h"
#include "tools/node.h"

namespace nskfile {

// Calls `visit` for every file that the template `text` selects, in the
// search's order (volume, subvolume, file id), while it returns true.
// Returns "" or the line that says why the search failed: what is wrong
// with the template, or the catalog's error. Files purged while the search
// runs are passed over. A template that selects nothing is no failure here.
std::string ForEachSelectedFile(Node* node, const std::string& text,
                                const std::function<bool(const nsk::FileEntry&)>& visit);

// `text` with each brace group standing in as one "*", so that the name
// rules, which know no braces, can split a template into parts.
std::string BracesAsStars(const std::string& text);

// The template as it reads completed from the defaults ("a*" is
// "$DATA.USER.A*"), for messages; as given when it cannot be completed.
std::string ShownTemplate(const Node& node, const std::string& text);

// Decides for one name whether the search would select it.
//
// The same question is asked of names recorded in labels (check --expect,
// the FROM of a mapping rule), which may name another node. For those the
// template is read with Nodes::kAny: its node part may be any node or a
// wild card, and a template without one selects names of this node only.
// A recorded name without a node part, or with this node's, is on this
// node.
class TemplateFilter {
 public:
  enum class Nodes {
    kLocal,  // the template selects files of this node, as the search does
    kAny,    // its node part may name any node
  };

  // Reads `text` as the search reads it. Returns "" or the line that says
  // what is wrong with it, as ForEachSelectedFile would.
  std::string Set(const Node& node, const std::string& text, Nodes nodes = Nodes::kLocal);

  // True when the search of the template would deliver the file `name`
  // ($VOL.SUBVOL.FILEID, on this node).
  bool Matches(const std::string& name) const;

  // True when the template selects `name`, a full file name as a label
  // records it: [\NODE.]$VOL.SUBVOL.FILEID, any case. False for a name
  // that is no legal full file name.
  bool MatchesRecorded(const std::string& name) const;

 private:
  bool MatchParts(const std::string& volume, const std::string& subvolume,
                  const std::string& file) const;
  bool MatchInternal(std::string found) const;

  nsk::FilePattern parts_;   // the system pattern, as the catalog's search reads it
  std::string node_prefix_;  // "\NODE." when the template names this node, else ""
  std::string pattern_node_;  // the template's node part ("\N*"), "" without one
  std::string local_node_;    // "\NODE", upper case
  std::string internal_;      // the internal pattern, qualified
};

}  // namespace nskfile

#endif  // KEYMEND_TOOLS_TEMPLATE_SEARCH_H_
