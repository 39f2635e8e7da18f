#include "nsk/process/file_table.h"

#include "nsk/process/break_key.h"
#include "nsk/store/host_errors.h"

namespace nsk {

int16_t FileTable::Add(std::unique_ptr<OutFile> file, std::string name) {
  if (static_cast<int>(files_.size()) >= kMaxOpenFiles) {
    open_error_ = err::kNoControlBlock;
    return -1;
  }
  // The lowest number that is not open: a process that opens and closes
  // files again and again never runs out of numbers.
  int16_t number = 1;
  while (files_.count(number) != 0) ++number;
  files_[number].file = std::move(file);
  files_[number].name = std::move(name);
  open_error_ = err::kNone;
  return number;
}

int16_t FileTable::Close(int16_t filenum) {
  return files_.erase(filenum) != 0 ? err::kNone : err::kFileNotOpen;
}

sys::CC FileTable::Write(int16_t filenum, const char* buffer, int16_t write_count,
                         int16_t* count_written) {
  if (count_written != nullptr) *count_written = 0;
  auto it = files_.find(filenum);
  // FILEINFO reports 16 for a number that is not open; nothing to keep.
  if (it == files_.end()) return sys::CC::kLess;
  Entry& entry = it->second;
  int16_t error;
  if (write_count < 0) {
    error = err::kIllegalCount;
  } else if (buffer == nullptr && write_count > 0) {
    error = err::kBounds;
  } else {
    error = entry.file->WriteRecord(buffer != nullptr ? buffer : "", write_count);
    // The record is out; a BREAK pending now is reported after it, so the
    // line that goes with the work just done is never lost.
    if (error == err::kNone && TakeBreak()) error = err::kBreak;
  }
  entry.last_error = error;
  if (error != err::kNone) {
    if (error != err::kBreak) last_write_failure_ = WriteFailure{entry.name, error};
    return sys::CC::kLess;
  }
  last_write_failure_.reset();
  entry.retries = 0;
  if (count_written != nullptr) *count_written = write_count;
  return sys::CC::kEqual;
}

sys::CC FileTable::Info(int16_t filenum, int16_t* error) const {
  int16_t value;
  sys::CC cc = sys::CC::kEqual;
  if (filenum == -1) {
    value = open_error_;
  } else if (auto it = files_.find(filenum); it != files_.end()) {
    value = it->second.last_error;
  } else {
    value = err::kFileNotOpen;
    cc = sys::CC::kLess;
  }
  if (error != nullptr) *error = value;
  return cc;
}

int16_t FileTable::ShouldRetry(int16_t filenum) {
  auto it = files_.find(filenum);
  if (it == files_.end()) return 0;
  Entry& entry = it->second;
  if (entry.last_error == err::kNone || !IsRetryable(entry.last_error)) return 0;
  if (entry.retries >= kMaxRetries) return 0;
  ++entry.retries;
  return 1;
}

}  // namespace nsk
