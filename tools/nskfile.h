// nskfile: the companion tool that makes, inspects and repairs the files of
// a node. The binary's main() is RunNskfile over its arguments; tests call
// it in-process too.
//
//   nskfile init [--node \NAME] [--os H06.29] [--defaults $VOL.SUB]
//   nskfile volume add $VOL ...
//   nskfile volume list
//   nskfile create NAME [--type N] [--code N] [--altfile NAME]...
//                  [--altkey SPEC:LEN:OFFSET:FILENO]... [--raw-altlist HEX]
//                  [--owner GROUP.USER] [--secure RWEP]
//   nskfile info TEMPLATE [--detail] [--json]
//   nskfile dup FROM TO
//   nskfile purge TEMPLATE
//   nskfile print NAME
//   nskfile check TEMPLATE [--json]
//   nskfile alter NAME --altfile N:NEWNAME...
//   nskfile history [TEMPLATE] [--run ID|last] [--json]
//   nskfile history --forget-before DATE
//   nskfile undo ID|last [--listonly]
//   nskfile --help, nskfile COMMAND --help, nskfile help [COMMAND]
//
// The node is the one the environment names (NSK_ROOT, XDG_DATA_HOME,
// HOME). Partial file names and templates are completed from the node's
// default volume and subvolume, or NSK_DEFAULTS; new files belong to
// NSK_USER (default SUPER.SUPER) unless --owner says otherwise. The tool is
// the node's administrator: it checks no file security, except where it
// changes a label (alter, undo), which it does as FILE_ALTERLIST_ does, with
// the write-access check and a journal entry.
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
