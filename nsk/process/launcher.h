// The launcher: what happens between the host starting `keymend` and the
// program's main procedure, and after it.
//
//   0. Read the command line (keymend [/OUT name/] [words ...]). A first
//      word (after /OUT name/) that begins with "--" is the launcher's,
//      never a template: --help (the program's Unix usage) and --version,
//      in any case, are answered without a node; any other is refused with
//      the usage (kUsageExitStatus). A first token "-?" is given to the
//      program as its own help request.
//   1. Read the environment (NSK_DEFAULTS, NSK_USER, and NSK_FAULT, a
//      test's fault for one store operation: nsk/store/fault.h).
//   2. Open the node of the environment. It is never created here: without
//      one, the process never starts.
//   3. Build the startup message: the process's default volume and
//      subvolume, IN the home terminal, OUT the home terminal or the /OUT
//      file, the parameter string.
//   4. Install the platform behind sys::, the BREAK handler, and SIGPIPE
//      ignored.
//   5. Call the main procedure. It ends the process with STOP,
//      PROCESS_STOP_ or ABEND; returning counts as a STOP with code 0.
//   6. Give back the exit status: the completion code of STOP or
//      PROCESS_STOP_, or one of the launcher's own (nsk/process/exit_status.h
//      has them all, with when each is given). A process that stopped
//      after a BREAK says "keymend: stopped by BREAK" on standard error.
//      When the process changed a label, its run in the journal records
//      how it ended (finished, BREAK, ABEND, or a label write that failed
//      in the store) and the exit status.
//   7. Say on standard error what the run did, which its report may have
//      lost: the journal's run, the labels it changed and the undo that puts
//      them back (with nskfile history after an ABEND); that its template
//      matched no file.
#ifndef KEYMEND_NSK_PROCESS_LAUNCHER_H_
#define KEYMEND_NSK_PROCESS_LAUNCHER_H_

#include "nsk/process/exit_status.h"

namespace nsk {

// What the launcher says of the program by itself. With an empty `usage`,
// words of two dashes go to the program like any other word; with an empty
// `help_request`, so does "-?".
struct ProgramText {
  const char* name = "keymend";
  const char* version = "";
  const char* usage = "";
  const char* help_request = "";  // the word the program answers with its help
};

// Runs `main_procedure` as a Guardian process, as described above, and
// returns the exit status for main() to return.
int RunProgram(int argc, char** argv, void (*main_procedure)(), const ProgramText& text = {});

}  // namespace nsk

#endif  // KEYMEND_NSK_PROCESS_LAUNCHER_H_
