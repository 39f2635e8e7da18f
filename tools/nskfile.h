// nskfile: the companion tool that makes, inspects and repairs the files of
// a node. The binary's main() is RunNskfile over its arguments; tests call
// it in-process too.
//
// The commands, their synopses and options are declared in commands.h,
// one Command each beside the code that runs it, and listed in kCommands
// (nskfile.cc); `nskfile --help` and `nskfile COMMAND --help` show them.
//
// The node is the one the environment names (NSK_ROOT, XDG_DATA_HOME,
// HOME). Partial file names and templates are completed from the node's
// default volume and subvolume, or NSK_DEFAULTS; a template selects the
// files keymend's template selects (template_search.h); new files belong to
// NSK_USER (default SUPER.SUPER) unless --owner says otherwise. The tool is
// the node's administrator: it checks no file security, except where it
// changes a label (alter, undo), which it does as FILE_ALTERLIST_ does, with
// the write-access check and a journal entry, and where it purges a file,
// which needs purge access. A label that comes with a file (create, dup) or
// goes with it (purge) is journaled too; each command that does any of this
// records, at its end, how its run ended.
#ifndef KEYMEND_TOOLS_NSKFILE_H_
#define KEYMEND_TOOLS_NSKFILE_H_

#include <ostream>
#include <string>
#include <vector>

namespace nskfile {

// Runs one command: `args` are the words after the program name. Results go
// to `out`; a failure is one line "nskfile: ..." on `err`. Returns the exit
// status: 0 success, 1 failure (check: 1 when it found a dangling name, 2
// when it failed; undo: 1 when it left a file as it is).
int RunNskfile(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace nskfile

#endif  // KEYMEND_TOOLS_NSKFILE_H_
