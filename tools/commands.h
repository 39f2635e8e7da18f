// The commands of nskfile and what they share. Each command reads its
// arguments, does its work and returns "" on success or the one line that
// says why it failed (without the "nskfile: " in front).
#ifndef KEYMEND_TOOLS_COMMANDS_H_
#define KEYMEND_TOOLS_COMMANDS_H_

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "nsk/store/catalog.h"
#include "nsk/format/names.h"

namespace nskfile {

// Where a command writes, and the exit status it leaves.
struct Console {
  std::ostream& out;
  std::ostream& err;
  int status = 0;          // a command that runs to its end but finds faults sets 1
  int failure_status = 1;  // the exit status when the command fails
};

using Command = std::string (*)(const std::vector<std::string>& args, Console& console);

std::string InitCommand(const std::vector<std::string>& args, Console& console);
std::string VolumeCommand(const std::vector<std::string>& args, Console& console);
std::string CreateCommand(const std::vector<std::string>& args, Console& console);
std::string InfoCommand(const std::vector<std::string>& args, Console& console);
std::string DupCommand(const std::vector<std::string>& args, Console& console);
std::string PurgeCommand(const std::vector<std::string>& args, Console& console);
std::string PrintCommand(const std::vector<std::string>& args, Console& console);
std::string HistoryCommand(const std::vector<std::string>& args, Console& console);
std::string UndoCommand(const std::vector<std::string>& args, Console& console);
std::string AlterCommand(const std::vector<std::string>& args, Console& console);
// Exit status 0 when every name is in place, 1 when a line names one that is
// not, 2 when the command fails.
std::string CheckCommand(const std::vector<std::string>& args, Console& console);

// ---- Shared by the commands --------------------------------------------------

// An open node and the defaults that complete names given to the tool.
struct Node {
  std::unique_ptr<nsk::Catalog> catalog;
  nsk::NameDefaults defaults;
};

// Opens the node of the environment. Returns "" or why not.
std::string OpenNode(Node* node);

// The message of a failed catalog call: its own message, or `what` and the
// error number.
std::string Describe(const nsk::Error& error, const std::string& what);

// `text` completed to the full name of one disk file, "$VOL.SUBVOL.FILEID"
// (a node part only when it is not the local node and `keep_other_node`).
// Returns "" or why `text` names no disk file.
std::string FullFileName(const Node& node, const std::string& text, bool keep_other_node,
                         std::string* full);

// `text` completed to a file-name template (wild cards left in place).
// Returns "" or why it is no template.
std::string FullTemplate(const Node& node, const std::string& text, std::string* full);

// The names of the files matching `pattern` (completed), in catalog order.
// A template that matches nothing is an error.
std::string MatchingFiles(Node* node, const std::string& pattern,
                          std::vector<nsk::FileEntry>* files);

}  // namespace nskfile

#endif  // KEYMEND_TOOLS_COMMANDS_H_
