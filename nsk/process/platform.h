// The real Guardian platform: sys::Guardian over the node's catalog, the
// file table, the host terminal and the process's defaults.
//
// What each group of procedures rests on:
//   INITIALIZER                 the startup message built by the launcher
//   STOP, PROCESS_STOP_, ABEND  throw sys::ProcessEnded, which the launcher
//                               turns into the exit status (ExitStatusFor);
//                               unwinding closes the catalog cleanly
//   FILE_OPEN_, FILE_CLOSE_,    the file table (file_table.h) with the home
//   WRITE, FILEINFO, FILEERROR  terminal (the process's one TerminalOutput,
//                               terminal.h), entry-sequenced OUT files and
//                               structured files opened for their access
//   names                       nsk::NameRules with the process's defaults
//   search, labels              nsk::FileSearches and nsk::Labels
//   system information          system_info.h over the node settings
//   DNUMOUT                     nsk::NumberOut
//
// FILE_OPEN_ opens:
//   $TERM.#HOME (any case, optionally after the local node name): the home
//     terminal, which writes to `terminal_fd`;
//   an existing entry-sequenced disk file of the node that the process may
//     write: an OUT file, each WRITE appends one record;
//   with `access` passed, also a relative or key-sequenced disk file: the
//     open checks the access (read-write: read and write, read-only: read,
//     write-only: write), and a WRITE to it fails with 2, as the platform
//     keeps no records of such files. A program opens one this way to learn
//     whether it may change the file, and closes it again with FILE_CLOSE_.
// An entry-sequenced file needs write access when `access` is absent, and
// otherwise the access asked for.
// Anything else fails with file number -1: 13 illegal name (or wild
// cards), 14 another node, a device other than the home terminal, or a
// volume that does not exist, 11 no such file, 2 a disk file that is not
// entry-sequenced (without `access`), 48 the access is denied, 590 an
// access value other than 0, 1 and 2, 34 too many open files. Partial
// names are completed from the process's defaults first. The program says
// nothing of an OUT file it cannot open, so the platform says it, once, on
// standard error: the first failed open of the process's /OUT file. Nor
// does it say why it abends: ABEND names, after "KEYMEND: process abended",
// the error and the file of the WRITE that failed last. Nor can it tell a
// label write whose outcome is unknown from one that failed cleanly: the
// first such FILE_ALTERLIST_ says so, once, naming the file.
#ifndef KEYMEND_NSK_PROCESS_PLATFORM_H_
#define KEYMEND_NSK_PROCESS_PLATFORM_H_

#include <memory>
#include <string>

#include "nsk/store/catalog.h"
#include "nsk/process/exit_status.h"
#include "nsk/process/file_table.h"
#include "nsk/store/labels.h"
#include "nsk/format/names.h"
#include "nsk/store/search.h"
#include "nsk/format/startup_message.h"
#include "nsk/process/terminal.h"
#include "sys/guardian.h"

namespace nsk {

// What makes one process different from another.
struct ProcessSettings {
  NameDefaults defaults;               // node name, default volume and subvolume
  User user;                           // the Guardian user the process runs as
  StartupMessage startup;              // what INITIALIZER hands over
  std::string out_file;                // the /OUT name as given; "": the home terminal
  int terminal_fd = 1;                 // the home terminal
  HostWrite terminal_write = nullptr;  // nullptr: write(2)
  bool terminal_may_wait = false;      // its lines may wait (terminal.h)
};

// Exit status of a process that ended: the completion code of STOP and
// PROCESS_STOP_ (0 to 255; a code outside that range gives
// kCompletionOutOfRangeExitStatus, so that it never reads as success),
// kAbendExitStatus for ABEND whatever its code (exit_status.h).
int ExitStatusFor(const sys::ProcessEnded& ended);

constexpr char kAbendMessage[] = "KEYMEND: process abended";

class Platform : public sys::Guardian {
 public:
  // REQUIRES: `catalog` outlives the platform.
  Platform(Catalog* catalog, ProcessSettings process);
  ~Platform() override;

  int16_t INITIALIZER(int16_t* rucb, void* passthru, sys::StartupProcedure startupproc,
                      void* paramsproc, void* assignproc, std::optional<int16_t> flags,
                      std::optional<int32_t> timelimit) override;
  [[noreturn]] void STOP(const int16_t* processid, std::optional<int16_t> stop_backup,
                         int16_t* error, std::optional<int16_t> completion_code) override;
  [[noreturn]] void PROCESS_STOP_(const int16_t* processhandle, std::optional<int16_t> specifier,
                                  std::optional<int16_t> options,
                                  std::optional<int16_t> completion_code) override;
  [[noreturn]] void ABEND(const int16_t* processid, std::optional<int16_t> stop_backup,
                          int16_t* error, std::optional<int16_t> completion_code) override;
  int16_t FILE_OPEN_(const char* filename, int16_t length, int16_t* filenum,
                     std::optional<int16_t> access, std::optional<int16_t> exclusion,
                     std::optional<int16_t> nowait_depth,
                     std::optional<int16_t> sync_or_receive_depth,
                     std::optional<int16_t> options) override;
  int16_t FILE_CLOSE_(int16_t filenum) override;
  sys::CC WRITE(int16_t filenum, const char* buffer, int16_t write_count, int16_t* count_written,
                std::optional<int32_t> tag) override;
  sys::CC FILEINFO(int16_t filenum, int16_t* error) override;
  int16_t FILEERROR(int16_t filenum) override;
  int16_t OLDFILENAME_TO_FILENAME_(const int16_t* oldfilename, char* filename, int16_t maxlen,
                                   int16_t* filename_length) override;
  int16_t FILENAME_DECOMPOSE_(const char* filename, int16_t length, char* piece, int16_t maxlen,
                              int16_t* piece_length, int16_t level, std::optional<int16_t> options,
                              std::optional<int16_t> subpart) override;
  int16_t FILENAME_EDIT_(char* filename, int16_t maxlen, int16_t* filename_length,
                         const char* piece, int16_t piece_length, int16_t level,
                         std::optional<int16_t> options, std::optional<int16_t> subpart) override;
  int16_t FILENAME_RESOLVE_(const char* partialname, int16_t length, char* fullname, int16_t maxlen,
                            int16_t* fullname_length, std::optional<int16_t> options,
                            const char* override_name, std::optional<int16_t> override_length,
                            const char* search, std::optional<int16_t> search_length,
                            const char* defaults, std::optional<int16_t> defaults_length) override;
  int16_t FILENAME_FINDSTART_(int16_t* searchid, const char* searchname,
                              std::optional<int16_t> length, std::optional<int16_t> resolvelevel,
                              std::optional<int16_t> devicetype,
                              std::optional<int16_t> devicesubtype, std::optional<int16_t> options,
                              const char* startafter,
                              std::optional<int16_t> startafter_length) override;
  int16_t FILENAME_FINDNEXT_(int16_t searchid, char* name, std::optional<int16_t> maxlen,
                             int16_t* namelen, int16_t* entityinfo,
                             std::optional<int32_t> tag) override;
  int16_t FILENAME_FINDFINISH_(int16_t searchid) override;
  int16_t FILE_GETINFOBYNAME_(const char* filename, int16_t length, int16_t* typeinfo,
                              int16_t* physical_recordlen, std::optional<int16_t> options,
                              std::optional<int32_t> timeout) override;
  int16_t FILE_GETINFOLISTBYNAME_(const char* filename, int16_t length, const int16_t* itemlist,
                                  int16_t numberitems, int16_t* result, int16_t result_max,
                                  int16_t* result_length, int16_t* error_item) override;
  int16_t FILE_ALTERLIST_(const char* filename, int16_t length, const int16_t* itemlist,
                          int16_t numberitems, const int16_t* values, int16_t valueslen,
                          std::optional<int16_t> partonly, int16_t* error_item) override;
  int16_t NODENUMBER_TO_NODENAME_(std::optional<int32_t> nodenumber, char* nodename, int16_t maxlen,
                                  int16_t* nodename_length) override;
  int16_t PROCESSOR_GETINFOLIST_(const char* nodename, std::optional<int16_t> nodename_length,
                                 std::optional<int16_t> cpu, const int16_t* attribute_list,
                                 int16_t attribute_count, int16_t* values_list,
                                 int16_t values_maxlen, int16_t* values_length,
                                 int16_t* error_detail) override;
  int16_t DNUMOUT(char* buffer, int32_t dnumber, int16_t base, std::optional<int16_t> width,
                  std::optional<int16_t> flags) override;

  // True when a search of this process ran to its end (FILENAME_FINDNEXT_
  // gave 1) and the process asked FILE_GETINFOBYNAME_ of none of the names
  // it delivered: the template matched no file. A program passes over,
  // unasked, the names its own finer pattern refuses.
  bool search_found_nothing() const { return search_found_nothing_; }

  // True once a label write failed in its COMMIT with its outcome unknown
  // (nsk::Labels::AlterList): said on standard error when it happens; every
  // later FILE_ALTERLIST_ of the process gives the same error.
  bool label_outcome_unknown() const { return unknown_outcome_told_; }

  // Lets out the home terminal's waiting lines as the process ends; when
  // they cannot leave, says so on standard error. Returns the error (0).
  int16_t FinishOutput();

 private:
  // Before the platform says anything on standard error, or writes a label:
  // the report's waiting lines go first.
  void LetOutWaitingLines() { terminal_.Flush(); }
  // Finds what `name` opens; 0 and *file, or the error of the open.
  int16_t OpenTarget(const char* filename, int16_t length, std::optional<int16_t> access,
                     std::unique_ptr<OutFile>* file);
  // The rest of OpenTarget once the file is found: its type and the
  // access the process asks for.
  int16_t OpenFound(const FileEntry& entry, std::optional<int16_t> access,
                    std::unique_ptr<OutFile>* file);
  [[noreturn]] void End(sys::ProcessEnded::How how, int16_t completion_code);
  // `name` completed and upper case, the local node left out; "" when it is
  // no legal name.
  std::string Canonical(std::string_view name) const;

  Catalog* catalog_;
  ProcessSettings process_;
  NameRules names_;
  TerminalOutput terminal_;
  FileTable files_;
  FileSearches searches_;
  Labels labels_;
  bool startup_delivered_ = false;
  bool out_failure_told_ = false;
  std::string delivered_;  // the last name the newest search delivered
  bool name_taken_up_ = false;
  bool search_found_nothing_ = false;
  bool unknown_outcome_told_ = false;
};

}  // namespace nsk

#endif  // KEYMEND_NSK_PROCESS_PLATFORM_H_
