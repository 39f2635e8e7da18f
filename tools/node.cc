#include "tools/node.h"

#include <cstdlib>

#include "nsk/process/command_line.h"
#include "nsk/store/labels.h"
#include "tools/template_search.h"

namespace nskfile {

std::string OpenNode(Node* node, const std::string& command_line) {
  nsk::Error e = nsk::Catalog::Open(nsk::NodeDirectory(), nsk::CatalogOptions(), &node->catalog);
  if (!e.ok()) return Describe(e, "cannot open the node");
  node->defaults = node->catalog->Defaults();
  // Label changes are journaled under the process's user; a user that
  // cannot be read is refused by the commands that act as one.
  if (nsk::User user; nsk::ProcessUser(&user).ok()) {
    node->catalog->SetJournalWriter(user.Text(), "nskfile", command_line);
  }
  if (std::string bad = nsk::ParseDefaultsOverride(std::getenv("NSK_DEFAULTS"), &node->defaults);
      !bad.empty()) {
    return bad;
  }
  return "";
}

std::string Describe(const nsk::Error& error, const std::string& what) {
  if (!error.message.empty()) return error.message;
  return what + ": error " + std::to_string(error.code);
}

std::string FullWildName(const Node& node, const std::string& text, nsk::NameParts* parts) {
  if (text.empty() || text.size() > 60) return "\"" + text + "\" is not a file name";
  const nsk::NameRules rules(node.defaults);
  char full[64];
  int16_t length = 0;
  if (rules.Resolve(text.data(), static_cast<int16_t>(text.size()), full, sizeof full, &length, {},
                    nullptr, {}, nullptr, {}, nullptr, {}) != 0 ||
      nsk::SplitName(full, length, nsk::NameMode::kWild, parts) != 0) {
    return "\"" + text + "\" is not a legal file name";
  }
  return "";
}

std::string FullFileName(const Node& node, const std::string& text, bool keep_other_node,
                         std::string* full) {
  if (text.find_first_of("{}") != std::string::npos) {
    return "\"" + text + "\" holds a brace group; one file name is needed here";
  }
  nsk::NameParts parts;
  if (std::string bad = FullWildName(node, text, &parts); !bad.empty()) return bad;
  const std::string joined = parts.Join();
  nsk::NameParts exact;
  if (nsk::SplitName(joined.data(), static_cast<int16_t>(joined.size()), nsk::NameMode::kExact,
                     &exact) != 0) {
    return "\"" + text + "\" holds wild cards; one file name is needed here";
  }
  if (exact.volume.empty() || exact.subvolume.empty() || exact.file.empty() ||
      exact.subvolume[0] == '#') {
    return "\"" + text + "\" names no disk file ($VOL.SUBVOL.FILEID)";
  }
  const bool local = exact.node.empty() || exact.node == nsk::UpperCase(node.defaults.node);
  if (!local && !keep_other_node) {
    return "\"" + text + "\" is on node " + exact.node + ", not on this node " + node.defaults.node;
  }
  if (local) exact.node.clear();
  *full = exact.Join();
  return "";
}

std::string MatchingFiles(Node* node, const std::string& text, std::vector<nsk::FileEntry>* files) {
  files->clear();
  if (std::string bad = ForEachSelectedFile(node, text,
                                            [files](const nsk::FileEntry& entry) {
                                              files->push_back(entry);
                                              return true;
                                            });
      !bad.empty()) {
    return bad;
  }
  if (files->empty()) return "no file matches " + ShownTemplate(*node, text);
  return "";
}

}  // namespace nskfile
