// The node a command works on, and the names given to nskfile completed
// from its defaults.
#ifndef KEYMEND_TOOLS_NODE_H_
#define KEYMEND_TOOLS_NODE_H_

#include <memory>
#include <string>
#include <vector>

#include "nsk/format/names.h"
#include "nsk/store/catalog.h"

namespace nskfile {

// An open node and the defaults that complete names given to the tool.
struct Node {
  std::unique_ptr<nsk::Catalog> catalog;
  nsk::NameDefaults defaults;
};

// Opens the node of the environment, for a command whose words are
// `command_line` (recorded with the run of any label it changes). Returns
// "" or why not.
std::string OpenNode(Node* node, const std::string& command_line);

// The message of a failed catalog call: its own message, or `what` and the
// error number.
std::string Describe(const nsk::Error& error, const std::string& what);

// `text` completed to the full name of one disk file, "$VOL.SUBVOL.FILEID"
// (a node part only when it is not the local node and `keep_other_node`).
// Returns "" or why `text` names no disk file.
std::string FullFileName(const Node& node, const std::string& text, bool keep_other_node,
                         std::string* full);

// `text` completed to a name whose parts may be wild cards (each left in
// place), split. Returns "" or why it is no such name.
std::string FullWildName(const Node& node, const std::string& text, nsk::NameParts* parts);

// The files the template `text` selects (template_search.h), in search
// order. A template that selects nothing is an error.
std::string MatchingFiles(Node* node, const std::string& text, std::vector<nsk::FileEntry>* files);

}  // namespace nskfile

#endif  // KEYMEND_TOOLS_NODE_H_
