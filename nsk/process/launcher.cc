#include "nsk/process/launcher.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "nsk/process/break_key.h"
#include "nsk/store/catalog.h"
#include "nsk/process/command_line.h"
#include "nsk/store/fault.h"
#include "nsk/store/fault_vfs.h"
#include "nsk/store/labels.h"
#include "nsk/process/platform.h"
#include "nsk/format/startup_message.h"

namespace nsk {
namespace {

int NeverStarted(const std::string& why) {
  std::fprintf(stderr, "keymend: %s\n", why.c_str());
  return kNeverStartedExitStatus;
}

// How a process that ended with exit status `status` ended, for its run in
// the journal. The program gives neither 5 nor 130 (exit_status.h).
RunEnd EndOf(int status, const Catalog& catalog) {
  if (status == kAbendExitStatus) return RunEnd::kAbend;
  if (status == kBreakExitStatus) return RunEnd::kBreak;
  return catalog.write_failed() ? RunEnd::kWriteError : RunEnd::kFinished;
}

// --help and --version, in any case; any other option is refused before
// anything is opened.
int AnswerOption(std::string_view option, const ProgramText& text) {
  if (SameIgnoringCase(option, "--help")) {
    std::fputs(text.usage, stdout);
  } else if (SameIgnoringCase(option, "--version")) {
    std::printf("%s %s\n", text.name, text.version);
  } else {
    std::fprintf(stderr, "%s: unknown option %.*s\n%s", text.name, static_cast<int>(option.size()),
                 option.data(), text.usage);
    return kUsageExitStatus;
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : kOutputLostExitStatus;
}

// What the run did, in one line each on standard error once the program has
// ended, since its report may be gone or cut short: the labels it changed
// and the command that puts them back; that its template matched nothing.
void TellTheRun(Catalog& catalog, const Platform& platform, bool abended) {
  JournalRun run;
  const int64_t id = catalog.run();
  const Error read = id != 0 ? catalog.GetRun(id, &run) : Fail(err::kNotFound);
  // A run with no change recorded changed nothing; one the journal cannot
  // count still did.
  if (id != 0 && (read.ok() ? run.files > 0 : read.code != err::kNotFound)) {
    const bool counted = read.ok();
    // A label whose write is of unknown outcome may be one more.
    const bool more = platform.label_outcome_unknown();
    const bool one = counted && run.files == 1 && !more;
    std::string changed = "changed labels";
    if (counted) {
      changed = std::string("changed ") + (more ? "at least " : "") + std::to_string(run.files) +
                (run.files == 1 ? " label" : " labels");
    }
    const std::string history = abended ? " (the report is cut short: nskfile history --run " +
                                              std::to_string(id) + " lists " +
                                              (one ? "it" : "them") + ")"
                                        : "";
    std::fprintf(stderr, "keymend: run %lld %s%s; nskfile undo %lld puts %s back\n",
                 static_cast<long long>(id), changed.c_str(), history.c_str(),
                 static_cast<long long>(id), one ? "it" : "them");
  }
  if (platform.search_found_nothing() && !abended && !BreakTaken()) {
    std::fputs("keymend: no file matches the template; nothing was done\n", stderr);
  }
}

}  // namespace

int RunProgram(int argc, char** argv, void (*main_procedure)(), const ProgramText& text) {
  // First of all, so that a Ctrl-C while the node opens is a BREAK that the
  // program's first write reports, not the end of a process that has told
  // nobody anything.
  InstallBreakHandler();
  CommandLine line;
  if (std::string bad = ParseCommandLine(argc, argv, &line); !bad.empty()) {
    return NeverStarted(bad);
  }
  if (*text.usage != 0 && !LauncherOption(line).empty()) {
    return AnswerOption(LauncherOption(line), text);
  }
  AskForHelpAs(text.help_request, &line);

  // A test's fault for one store operation of this process (fault.h); a
  // disk fault needs its VFS in place before the catalog opens.
  FaultPlan faults;
  if (const char* text = std::getenv("NSK_FAULT"); text != nullptr && *text != 0) {
    bool disk = false;
    if (std::string bad = ArmFromText(text, &faults, &disk); !bad.empty()) {
      return NeverStarted(bad);
    }
    if (disk && !InstallFaultVfs()) return NeverStarted("NSK_FAULT: the fault VFS cannot be used");
  }

  std::unique_ptr<Catalog> catalog;
  if (Error e = Catalog::Open(NodeDirectory(), CatalogOptions(), &catalog); !e.ok()) {
    return NeverStarted(e.message.empty() ? "cannot open the node: error " + std::to_string(e.code)
                                          : e.message);
  }

  ProcessSettings process;
  process.defaults = catalog->Defaults();
  if (std::string bad = ParseDefaultsOverride(std::getenv("NSK_DEFAULTS"), &process.defaults);
      !bad.empty()) {
    return NeverStarted(bad);
  }
  if (Error e = ProcessUser(&process.user); !e.ok()) return NeverStarted(e.message);
  catalog->SetJournalWriter(process.user.Text(), "keymend", CommandLineText(line));
  const std::string_view out = line.out_file.empty() ? kHomeTerminal : line.out_file;
  process.startup = BuildStartupMessage(process.defaults, kHomeTerminal, out, line.parameters);
  process.out_file = line.out_file;
  process.terminal_may_wait = OutputMayWait(process.terminal_fd);
  if (!line.out_file.empty() && !ToOldFileName(line.out_file, process.defaults)) {
    // The message carries blanks for it: the program cannot even try to open
    // it, and would say nothing.
    NameParts parts;
    const bool legal = SplitName(line.out_file.data(), static_cast<int16_t>(line.out_file.size()),
                                 NameMode::kExact, &parts) == 0;
    std::fprintf(stderr,
                 "keymend: OUT file %s cannot be opened (error %d): the report goes nowhere\n",
                 line.out_file.c_str(), legal ? err::kNoSuchDevice : err::kIllegalName);
  }

  Platform platform(catalog.get(), std::move(process));
  sys::Guardian* previous = sys::install(&platform);
  FaultPlan* previous_faults = InstallFaultPlan(&faults);
  int status = 0;
  bool abended = false;
  bool stopped_by_break = false;
  try {
    main_procedure();
  } catch (const sys::ProcessEnded& ended) {
    abended = ended.how == sys::ProcessEnded::How::kAbend;
    status = ExitStatusFor(ended);
    stopped_by_break = BreakTaken() && !abended;
  }
  InstallFaultPlan(previous_faults);
  // The report's last lines leave before anything is said on standard
  // error; a process whose report did not all leave did not succeed.
  const bool output_lost = platform.FinishOutput() != 0;
  // A process that stopped after a BREAK did not finish its work, whatever
  // completion code the program chose: a script must not read it as
  // success.
  if (stopped_by_break) {
    std::fputs("keymend: stopped by BREAK\n", stderr);
    status = kBreakExitStatus;
  } else if (output_lost && status == 0) {
    status = kOutputLostExitStatus;
  }
  // An end that cannot be recorded leaves the run to be read as interrupted
  // once the process is gone: over, as it is.
  catalog->EndRun(EndOf(status, *catalog), status);
  TellTheRun(*catalog, platform, abended);
  sys::install(previous);
  std::fflush(stdout);
  return status;
}

}  // namespace nsk
