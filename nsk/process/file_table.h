// The open files of the process and the file-system procedures that work
// on file numbers: WRITE, FILEINFO and FILEERROR.
//
// An open gets the lowest file number from 1 up that is not open; a closed
// file's number is given out again. -1 stands for "the last open that
// failed", as FILEINFO on Guardian takes it.
//
// Every WRITE first looks for a pending BREAK: if there is one, it is taken
// and the WRITE fails with 111 without touching the file.
//
// FILEERROR answers "retry" (1) only when the file's last error is one that
// a retry can cure (nsk::IsRetryable), and at most kMaxRetries times in a
// row for one file; a successful WRITE starts the count again. So a program
// that loops on FILEERROR always comes to an end.
#ifndef KEYMEND_NSK_PROCESS_FILE_TABLE_H_
#define KEYMEND_NSK_PROCESS_FILE_TABLE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "nsk/process/out_file.h"
#include "sys/guardian.h"

namespace nsk {

constexpr int kMaxOpenFiles = 32;
constexpr int kMaxRetries = 10;

class FileTable {
 public:
  // Adds an opened file, known to people as `name`, and returns its number;
  // -1 when kMaxOpenFiles are open already, with error 34 kept for
  // FILEINFO(-1).
  // REQUIRES: file != nullptr.
  int16_t Add(std::unique_ptr<OutFile> file, std::string name = "");

  // FILE_CLOSE_: 0, or 16 when `filenum` is not open.
  int16_t Close(int16_t filenum);

  // Keeps `error` as the error of the last failed open.
  void SetOpenError(int16_t error) { open_error_ = error; }

  // WRITE. *count_written (when passed) gets the bytes written, 0 on
  // failure. kLess on failure, the error kept for FILEINFO; 16 for a file
  // number that is not open, 21 for a negative count, 22 for a missing
  // buffer.
  sys::CC Write(int16_t filenum, const char* buffer, int16_t write_count, int16_t* count_written);

  // FILEINFO: the last error of `filenum` (0 after a success) in *error,
  // kEqual. A file number that is not open: 16 and kLess.
  sys::CC Info(int16_t filenum, int16_t* error) const;

  // FILEERROR: whether the last failed operation on `filenum` may be tried
  // again -- 1 to retry, 0 to give up.
  int16_t ShouldRetry(int16_t filenum);

  // The last WRITE that failed, when no WRITE has succeeded since: what a
  // process that gives up on its output gave up on.
  struct WriteFailure {
    std::string name;  // as given to Add
    int16_t error = 0;
  };
  const std::optional<WriteFailure>& last_write_failure() const { return last_write_failure_; }

 private:
  struct Entry {
    std::unique_ptr<OutFile> file;
    std::string name;
    int16_t last_error = 0;
    int retries = 0;  // FILEERROR "retry" answers since the last success
  };

  std::map<int16_t, Entry> files_;
  int16_t open_error_ = 0;
  std::optional<WriteFailure> last_write_failure_;
};

}  // namespace nsk

#endif  // KEYMEND_NSK_PROCESS_FILE_TABLE_H_
