// The help of nskfile, written from the commands' declarations
// (commands.h): the list of commands, one command's usage and options, and
// the usage a wrong count of words is told.
#ifndef KEYMEND_TOOLS_HELP_H_
#define KEYMEND_TOOLS_HELP_H_

#include <ostream>
#include <string>
#include <vector>

#include "tools/commands.h"

namespace nskfile {

// nskfile --help: the tool's usage and every command with its summary.
void WriteToolHelp(const std::vector<const Command*>& commands, std::ostream& out);

// nskfile NAME --help: each synopsis ("usage: nskfile NAME ..."), wrapped
// at 80 columns, the details, and each option with its help.
void WriteCommandHelp(const Command& command, std::ostream& out);

// The positional words of each form, "dup FROM TO" or "volume add $VOL ...
// or volume list", for the line that refuses a wrong count.
std::string WordsUsage(const Command& command);

}  // namespace nskfile

#endif  // KEYMEND_TOOLS_HELP_H_
