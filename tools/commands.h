// The commands of nskfile.
//
// Each command is declared once, as a Command next to the function that
// runs it, and listed in kCommands (nskfile.cc) in the order help shows
// them. From the declaration come both levels of help (help.h) and what
// the dispatcher does before the command runs: it reads the words against
// the options, counts the positional words, checks the required options
// and opens the node. tests/install/ checks the man page's SYNOPSIS and
// the bash completion against the help.
#ifndef KEYMEND_TOOLS_COMMANDS_H_
#define KEYMEND_TOOLS_COMMANDS_H_

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "tools/arguments.h"
#include "tools/node.h"

namespace nskfile {

// Where a command writes, and the exit status it leaves.
struct Console {
  std::ostream& out;
  std::ostream& err;
  int status = 0;  // a command that runs to its end but finds faults sets 1
};

// Runs a command on its arguments, read and counted. `node` is the open
// node, nullptr for a command that needs none. Returns "" on success or
// the one line that says why it failed (without "nskfile NAME: ").
using Run = std::string (*)(const Arguments& args, Node* node, Console& console);

constexpr int kAnyNumber = INT_MAX;

struct Command {
  const char* name;
  // Each form of the command line after "nskfile NAME": the positional
  // words, then the options ("TEMPLATE [--detail] [--json]").
  std::vector<const char*> synopses;
  const char* summary;  // one line, for nskfile --help
  // What nskfile NAME --help says between the synopsis and the options:
  // whole lines, each ending in "\n", at most 80 columns.
  const char* details;
  std::vector<Option> options;
  int min_words;             // positional words
  int max_words;             // kAnyNumber: no limit
  const char* words_wanted;  // said when the count is wrong: "give exactly one template"
  bool needs_node;
  int failure_status;  // the exit status when the command fails
  Run run;
};

extern const Command kInitCommand;
extern const Command kVolumeCommand;
extern const Command kCreateCommand;
extern const Command kInfoCommand;
extern const Command kCheckCommand;  // exit status 1 when it found a dangling name
extern const Command kAlterCommand;
extern const Command kDupCommand;
extern const Command kRemapCommand;  // exit status 3 when a new name points at nothing
extern const Command kPurgeCommand;
extern const Command kPrintCommand;
extern const Command kHistoryCommand;
extern const Command kUndoCommand;  // exit status 1 when it left a file as it is

}  // namespace nskfile

#endif  // KEYMEND_TOOLS_COMMANDS_H_
