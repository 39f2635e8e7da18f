/*
 * Implements the Guardian procedures over the node's catalog. Process ends become thrown
 * sys::ProcessEnded values. Opens resolve a name to the home terminal, an entry-sequenced
 * RecordFile or a StructuredFile, and each is kept in the file table that WRITE, FILEINFO and
 * FILEERROR use. Name, search, label and system calls pass through to NameRules, FileSearches,
 * Labels and the system_info functions. Before anything goes to standard error, or a label is
 * altered, the terminal's waiting lines are flushed so that messages follow the report they
 * concern. A few flags record what has been said once and whether the latest search's names were
 * ever asked about.
 */
#include "nsk/process/platform.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "nsk/process/break_key.h"
#include "nsk/store/host_errors.h"
#include "nsk/format/names.h"
#include "nsk/format/number_out.h"
#include "nsk/process/record_file.h"
#include "nsk/process/system_info.h"

namespace nsk {
namespace {

// A disk file opened for its access check and its label, not for records:
// the platform keeps no records of relative and key-sequenced files.
class StructuredFile : public OutFile {
 public:
  // Every write fails with kNotAllowedOnType, so opening such a file only ever serves its access
  // check, and FILE_CLOSE_ then releases it.
  int16_t WriteRecord(const char* /*data*/, int /*count*/) override {
    return err::kNotAllowedOnType;
  }
};

}  // namespace

int ExitStatusFor(const sys::ProcessEnded& ended) {
  // ABEND's own completion code plays no part here: any abend maps to kAbendExitStatus.
  if (ended.how == sys::ProcessEnded::How::kAbend) return kAbendExitStatus;
  const int code = ended.completion_code;
  // Only 0 to 255 pass through. A STOP with code 7 exits 7, while codes such as 300 or -1 give
  // kCompletionOutOfRangeExitStatus.
  return code >= 0 && code <= 255 ? code : kCompletionOutOfRangeExitStatus;
}

// Members are built in declaration order. process_ is moved in before names_ copies its defaults,
// and names_ exists before searches_ and labels_ take its address, so reordering the fields would
// hand them unbuilt objects.
Platform::Platform(Catalog* catalog, ProcessSettings process)
    : catalog_(catalog),
      process_(std::move(process)),
      names_(process_.defaults),
      terminal_(process_.terminal_fd, process_.terminal_write, process_.terminal_may_wait),
      searches_(catalog, &names_),
      labels_(catalog, &names_, process_.user) {}

Platform::~Platform() = default;

// ---- Process start and end ------------------------------------------------------

int16_t Platform::INITIALIZER(int16_t* rucb, void* passthru, sys::StartupProcedure startupproc,
                              void* /*paramsproc*/, void* /*assignproc*/,
                              std::optional<int16_t> /*flags*/,
                              std::optional<int32_t> /*timelimit*/) {
  // A process receives one startup message; it is read once.
  if (startup_delivered_) return err::kEndOfFile;
  // Set before the callback runs, so a callback that calls INITIALIZER again gets kEndOfFile
  // instead of a second delivery.
  startup_delivered_ = true;
  if (startupproc != nullptr) {
    // The startup procedure receives the message's words and length; without a procedure the
    // message is still counted as delivered.
    startupproc(rucb, passthru, process_.startup.words.data(), process_.startup.length, 0);
  }
  return err::kNone;
}

void Platform::End(sys::ProcessEnded::How how, int16_t completion_code) {
  // Ending is an exception, so unwinding runs the destructors up to the launcher, which converts
  // it with ExitStatusFor; none of the stopping procedures return.
  throw sys::ProcessEnded{how, completion_code};
}

void Platform::STOP(const int16_t* processid, std::optional<int16_t> /*stop_backup*/,
                    int16_t* /*error*/, std::optional<int16_t> completion_code) {
  // Only the caller may be stopped. A non-null process id is refused, and the refusal ends the
  // caller by ABEND, so the End below is not reached in that case.
  if (processid != nullptr) {
    LetOutWaitingLines();
    std::fputs("KEYMEND: STOP of another process refused\n", stderr);
    ABEND(nullptr, {}, nullptr, {});
  }
  // With no completion code given, sys::kCompletionNormal is used.
  End(sys::ProcessEnded::How::kStop, completion_code.value_or(sys::kCompletionNormal));
}

void Platform::PROCESS_STOP_(const int16_t* processhandle, std::optional<int16_t> /*specifier*/,
                             std::optional<int16_t> /*options*/,
                             std::optional<int16_t> completion_code) {
  // Same rule as STOP: a non-null handle names another process and abends the caller.
  if (processhandle != nullptr) {
    LetOutWaitingLines();
    std::fputs("KEYMEND: PROCESS_STOP_ of another process refused\n", stderr);
    ABEND(nullptr, {}, nullptr, {});
  }
  End(sys::ProcessEnded::How::kProcessStop, completion_code.value_or(sys::kCompletionNormal));
}

void Platform::ABEND(const int16_t* /*processid*/, std::optional<int16_t> /*stop_backup*/,
                     int16_t* /*error*/, std::optional<int16_t> completion_code) {
  // Whatever process id is passed, the caller itself ends: an ABEND must
  // never come back.
  LetOutWaitingLines();
  // The fixed line comes first, so the optional detail line below always follows it.
  std::fputs(kAbendMessage, stderr);
  std::fputc('\n', stderr);
  // The program gives up on its output without a word of why; the file
  // table knows the write it gave up on.
  if (const auto& failure = files_.last_write_failure()) {
    std::fprintf(stderr, "keymend: abended on error %d writing to %s\n", failure->error,
                 failure->name.c_str());
  }
  // Flushed before the throw, so every line is out before unwinding ends the process.
  std::fflush(stderr);
  // kCompletionAbend is the default code, but ExitStatusFor maps any abend to kAbendExitStatus
  // whatever its code.
  End(sys::ProcessEnded::How::kAbend, completion_code.value_or(sys::kCompletionAbend));
}

// ---- File I/O -----------------------------------------------------------------

int16_t Platform::OpenTarget(const char* filename, int16_t length, std::optional<int16_t> access,
                             std::unique_ptr<OutFile>* file) {
  // Checks run in this order: missing name, then access value, then length. A null name with a bad
  // access therefore reports kMissingParameter.
  if (filename == nullptr) return err::kMissingParameter;
  if (access && *access != sys::kAccessReadWrite && *access != sys::kAccessReadOnly &&
      *access != sys::kAccessWriteOnly) {
    return err::kBadParameterValue;
  }
  if (length <= 0) return err::kIllegalName;
  FileEntry entry;
  // The name a search has just handed out is a full disk-file name of this
  // node already: nothing to take apart or resolve.
  const std::string_view given(filename, static_cast<size_t>(length));
  // A name FILENAME_FINDNEXT_ has just delivered is looked up as given, skipping the split, node
  // check and resolution below.
  if (catalog_->IsNameJustFound(given)) {
    if (Error e = catalog_->GetFile(std::string(given), &entry); !e.ok()) return e.code;
    return OpenFound(entry, access, file);
  }
  NameParts parts;
  // Example: "$TERM.#HOME" splits into volume "$TERM" and subvolume "#HOME" with no file part.
  // Each such open gets its own Terminal around the one shared terminal_.
  if (SplitName(filename, length, NameMode::kExact, &parts) != 0) return err::kIllegalName;
  // An explicit node name must match the local one, ignoring case; a name with no node is local.
  if (!parts.node.empty() && !SameIgnoringCase(parts.node, process_.defaults.node)) {
    return err::kNoSuchDevice;
  }
  if (parts.volume == "$TERM" && parts.subvolume == "#HOME" && parts.file.empty()) {
    *file = std::make_unique<Terminal>(&terminal_);
    return err::kNone;
  }
  // A volume with no subvolume, or a subvolume starting with '#', is a device name such as "$TAPE"
  // or "$TERM.#OTHER". The home terminal was matched above, so any such name fails here.
  if (!parts.volume.empty() && (parts.subvolume.empty() || parts.subvolume[0] == '#')) {
    return err::kNoSuchDevice;  // the home terminal is the only device
  }

  // Resolution completes a partial name from the process's defaults into this 64-byte buffer. A
  // result with no file part, naming only a volume or subvolume, is kIllegalName.
  char full[64];
  int16_t full_length = 0;
  NameParts resolved;
  if (names_.Resolve(filename, length, full, sizeof full, &full_length, {}, nullptr, {}, nullptr,
                     {}, nullptr, {}) != 0 ||
      SplitName(full, full_length, NameMode::kExact, &resolved) != 0 || resolved.file.empty()) {
    return err::kIllegalName;
  }
  if (Error e = catalog_->GetFile(std::string(full, static_cast<size_t>(full_length)), &entry);
      !e.ok()) {
    // Catalog errors other than kNotFound pass up unchanged.
    if (e.code != err::kNotFound) return e.code;
    // Guardian tells a missing volume from a missing file.
    bool volume_exists = true;
    // When the volume check itself fails, the answer falls back to kNotFound.
    if (catalog_->VolumeExists(resolved.volume, &volume_exists).ok() && !volume_exists) {
      return err::kNoSuchDevice;
    }
    return err::kNotFound;
  }
  return OpenFound(entry, access, file);
}

int16_t Platform::OpenFound(const FileEntry& entry, std::optional<int16_t> access,
                            std::unique_ptr<OutFile>* file) {
  // Only entry-sequenced files take records; any other type can be opened only when `access` is
  // passed.
  const bool records = entry.file_type == sys::file_type::kEntrySequenced;
  if (!records && !access) return err::kNotAllowedOnType;
  // No access counts as write-only. Read-only needs read, write-only needs write, and read-write
  // needs both; each needed right is checked against the file's owner and security.
  const bool reads = access && *access != sys::kAccessWriteOnly;
  const bool writes = !access || *access != sys::kAccessReadOnly;
  if ((reads && !MayAccess(process_.user, entry.owner, entry.security, Access::kRead)) ||
      (writes && !MayAccess(process_.user, entry.owner, entry.security, Access::kWrite))) {
    return err::kSecurity;
  }
  // Opened to be written: a catalog this process may only read refuses it
  // here, once, rather than at every record (and the dry run's access check
  // hears what the label write would say).
  if (writes && catalog_->read_only()) return err::kSecurity;
  if (records) {
    *file = std::make_unique<RecordFile>(catalog_, entry.name);
  } else {
    *file = std::make_unique<StructuredFile>();
  }
  return err::kNone;
}

int16_t Platform::FILE_OPEN_(const char* filename, int16_t length, int16_t* filenum,
                             std::optional<int16_t> access, std::optional<int16_t> /*exclusion*/,
                             std::optional<int16_t> /*nowait_depth*/,
                             std::optional<int16_t> /*sync_or_receive_depth*/,
                             std::optional<int16_t> /*options*/) {
  std::unique_ptr<OutFile> file;
  // On failure the caller gets the error and file number -1. On success the table hands out the
  // number and keeps the file with a display name.
  int16_t error = OpenTarget(filename, length, access, &file);
  int16_t number = -1;
  if (error == err::kNone) {
    const std::string_view given(filename, static_cast<size_t>(length));
    // The stored name is the canonical form, or the name as given when Canonical returns "" (for
    // example, a name over 48 characters).
    std::string name = catalog_->IsNameJustFound(given) ? std::string(given) : Canonical(given);
    if (name.empty()) name = given;
    // Only a home terminal writing to descriptor 1 gets the "(standard output)" tag.
    if (dynamic_cast<Terminal*>(file.get()) != nullptr && process_.terminal_fd == 1) {
      name += " (standard output)";
    }
    number = files_.Add(std::move(file), std::move(name));
    // A negative number from the table means it had no room.
    if (number < 0) error = err::kNoControlBlock;
  }
  if (error != err::kNone) {
    // Every failed open is recorded in the file table with its error, a full table included.
    files_.SetOpenError(error);
    // The /OUT warning comes at most once per process, and only when the failed name and the /OUT
    // name reach the same canonical form, such as a partial name and its full form. Two names that
    // both fail to resolve give "" and are kept from matching by the empty check.
    if (!out_failure_told_ && !process_.out_file.empty() && filename != nullptr && length > 0) {
      const std::string opened = Canonical(std::string_view(filename, length));
      if (!opened.empty() && opened == Canonical(process_.out_file)) {
        out_failure_told_ = true;
        LetOutWaitingLines();
        std::fprintf(stderr,
                     "keymend: OUT file %s cannot be opened (error %d): the report goes nowhere\n",
                     process_.out_file.c_str(), error);
      }
    }
  }
  // The file number is optional output; it is -1 on any error.
  if (filenum != nullptr) *filenum = number;
  return error;
}

std::string Platform::Canonical(std::string_view name) const {
  char full[64];
  int16_t full_length = 0;
  NameParts parts;
  // A name over 48 characters, or one that fails to resolve or split, gives "".
  if (name.size() > 48 ||
      names_.Resolve(name.data(), static_cast<int16_t>(name.size()), full, sizeof full,
                     &full_length, {}, nullptr, {}, nullptr, {}, nullptr, {}) != 0 ||
      SplitName(full, full_length, NameMode::kExact, &parts) != 0) {
    return "";
  }
  // The local node is dropped so that a name written with the local node and the same name without
  // it compare equal.
  if (SameIgnoringCase(parts.node, process_.defaults.node)) parts.node.clear();
  return parts.Join();
}

int16_t Platform::FinishOutput() {
  // A failure is reported here on standard error and its error returned to the caller.
  const int16_t error = terminal_.Flush();
  if (error != err::kNone) {
    std::fprintf(stderr,
                 "keymend: error %d writing to $TERM.#HOME%s: the report's last lines are lost\n",
                 error, process_.terminal_fd == 1 ? " (standard output)" : "");
  }
  return error;
}

int16_t Platform::FILE_CLOSE_(int16_t filenum) { return files_.Close(filenum); }

sys::CC Platform::WRITE(int16_t filenum, const char* buffer, int16_t write_count,
                        int16_t* count_written, std::optional<int32_t> /*tag*/) {
  return files_.Write(filenum, buffer, write_count, count_written);
}

sys::CC Platform::FILEINFO(int16_t filenum, int16_t* error) { return files_.Info(filenum, error); }

// FILEERROR's answer comes from the file table's ShouldRetry for this file number.
int16_t Platform::FILEERROR(int16_t filenum) { return files_.ShouldRetry(filenum); }

// ---- File names -----------------------------------------------------------------

int16_t Platform::OLDFILENAME_TO_FILENAME_(const int16_t* oldfilename, char* filename,
                                           int16_t maxlen, int16_t* filename_length) {
  // The name procedures go straight to names_, which was built with the process's defaults.
  return names_.OldFileNameToFileName(oldfilename, filename, maxlen, filename_length);
}

int16_t Platform::FILENAME_DECOMPOSE_(const char* filename, int16_t length, char* piece,
                                      int16_t maxlen, int16_t* piece_length, int16_t level,
                                      std::optional<int16_t> options,
                                      std::optional<int16_t> subpart) {
  return names_.Decompose(filename, length, piece, maxlen, piece_length, level, options, subpart);
}

int16_t Platform::FILENAME_EDIT_(char* filename, int16_t maxlen, int16_t* filename_length,
                                 const char* piece, int16_t piece_length, int16_t level,
                                 std::optional<int16_t> options, std::optional<int16_t> subpart) {
  return names_.Edit(filename, maxlen, filename_length, piece, piece_length, level, options,
                     subpart);
}

int16_t Platform::FILENAME_RESOLVE_(const char* partialname, int16_t length, char* fullname,
                                    int16_t maxlen, int16_t* fullname_length,
                                    std::optional<int16_t> options, const char* override_name,
                                    std::optional<int16_t> override_length, const char* search,
                                    std::optional<int16_t> search_length, const char* defaults,
                                    std::optional<int16_t> defaults_length) {
  return names_.Resolve(partialname, length, fullname, maxlen, fullname_length, options,
                        override_name, override_length, search, search_length, defaults,
                        defaults_length);
}

// ---- File-name search -------------------------------------------------------------

int16_t Platform::FILENAME_FINDSTART_(int16_t* searchid, const char* searchname,
                                      std::optional<int16_t> length,
                                      std::optional<int16_t> resolvelevel,
                                      std::optional<int16_t> devicetype,
                                      std::optional<int16_t> devicesubtype,
                                      std::optional<int16_t> options, const char* startafter,
                                      std::optional<int16_t> startafter_length) {
  const int16_t error = searches_.Start(searchid, searchname, length, resolvelevel, devicetype,
                                        devicesubtype, options, startafter, startafter_length);
  // Only a search that starts successfully resets the tracking; a failed FINDSTART leaves
  // delivered_ and name_taken_up_ as the previous search left them.
  if (error == err::kNone) {
    delivered_.clear();
    name_taken_up_ = false;
  }
  return error;
}

int16_t Platform::FILENAME_FINDNEXT_(int16_t searchid, char* name, std::optional<int16_t> maxlen,
                                     int16_t* namelen, int16_t* entityinfo,
                                     std::optional<int32_t> tag) {
  const int16_t error = searches_.Next(searchid, name, maxlen, namelen, entityinfo, tag);
  if (error == err::kNone && name != nullptr && namelen != nullptr) {
    // Each delivered name replaces the one before, so FILE_GETINFOBYNAME_ can match only the
    // latest.
    delivered_.assign(name, static_cast<size_t>(*namelen));
  } else if (error == err::kEndOfFile && !name_taken_up_) {
    // Reaching the end with no delivered name asked about marks the search as empty. Examples are
    // a search that delivered nothing, or one that delivered A and then B with neither asked about
    // while it was the latest. Nothing in this class clears the mark again.
    search_found_nothing_ = true;
  }
  return error;
}

int16_t Platform::FILENAME_FINDFINISH_(int16_t searchid) { return searches_.Finish(searchid); }

// ---- File labels -------------------------------------------------------------------

int16_t Platform::FILE_GETINFOBYNAME_(const char* filename, int16_t length, int16_t* typeinfo,
                                      int16_t* physical_recordlen, std::optional<int16_t> options,
                                      std::optional<int32_t> timeout) {
  // Matching is exact, byte for byte, against the last delivered name.
  if (filename != nullptr && length > 0 && !delivered_.empty() &&
      std::string_view(filename, static_cast<size_t>(length)) == delivered_) {
    name_taken_up_ = true;
  }
  return labels_.GetInfoByName(filename, length, typeinfo, physical_recordlen, options, timeout);
}

int16_t Platform::FILE_GETINFOLISTBYNAME_(const char* filename, int16_t length,
                                          const int16_t* itemlist, int16_t numberitems,
                                          int16_t* result, int16_t result_max,
                                          int16_t* result_length, int16_t* error_item) {
  return labels_.GetInfoListByName(filename, length, itemlist, numberitems, result, result_max,
                                   result_length, error_item);
}

int16_t Platform::FILE_ALTERLIST_(const char* filename, int16_t length, const int16_t* itemlist,
                                  int16_t numberitems, const int16_t* values, int16_t valueslen,
                                  std::optional<int16_t> partonly, int16_t* error_item) {
  // Every file reported so far is out before this one's label changes.
  LetOutWaitingLines();
  const int16_t error = labels_.AlterList(filename, length, itemlist, numberitems, values,
                                          valueslen, partonly, error_item);
  // The program reports the error as a label left alone; it may not be.
  if (!labels_.unknown_outcome().empty() && !unknown_outcome_told_) {
    unknown_outcome_told_ = true;
    std::fprintf(stderr,
                 "keymend: %s: the commit of its label failed (error %d) after the change may "
                 "have reached the disk: whether the label changed is unknown until the node is "
                 "opened again, when nskfile history shows it; this run writes no more labels\n",
                 labels_.unknown_outcome().c_str(), error);
  }
  return error;
}

// ---- System information ---------------------------------------------------------------

int16_t Platform::NODENUMBER_TO_NODENAME_(std::optional<int32_t> nodenumber, char* nodename,
                                          int16_t maxlen, int16_t* nodename_length) {
  // Node number and processor queries answer from the catalog's node settings.
  return NodeNumberToNodeName(catalog_->settings(), nodenumber, nodename, maxlen, nodename_length);
}

int16_t Platform::PROCESSOR_GETINFOLIST_(const char* nodename,
                                         std::optional<int16_t> nodename_length,
                                         std::optional<int16_t> cpu, const int16_t* attribute_list,
                                         int16_t attribute_count, int16_t* values_list,
                                         int16_t values_maxlen, int16_t* values_length,
                                         int16_t* error_detail) {
  return ProcessorGetInfoList(catalog_->settings(), nodename, nodename_length, cpu, attribute_list,
                              attribute_count, values_list, values_maxlen, values_length,
                              error_detail);
}

int16_t Platform::DNUMOUT(char* buffer, int32_t dnumber, int16_t base, std::optional<int16_t> width,
                          std::optional<int16_t> flags) {
  return NumberOut(buffer, dnumber, base, width, flags);
}

}  // namespace nsk
