/*
 * Drives FileTable through MemoryFile, an OUT file that keeps each record it is given and fails on
 * scripted errors. The tests cover one record per Write, a pending or repeated break, argument
 * errors read back through Info, ShouldRetry with its kMaxRetries cap, and a full table. The
 * fixture clears the break state both when it is built and when it is torn down, so a break
 * pressed in one test cannot reach the next.
 */
#include "nsk/process/file_table.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "nsk/process/break_key.h"
#include "nsk/store/host_errors.h"

namespace nsk {
namespace {

// An OUT file that keeps its records and fails with scripted errors.
class MemoryFile : public OutFile {
 public:
  MemoryFile(std::vector<std::string>* records, std::deque<int16_t>* errors)
      : records_(records), errors_(errors) {}
  // An error at the front of the deque is used up by this write. A nonzero error fails the write
  // without storing anything. A zero, or an empty deque, lets the record through.
  int16_t WriteRecord(const char* data, int count) override {
    if (!errors_->empty()) {
      const int16_t error = errors_->front();
      errors_->pop_front();
      if (error != 0) return error;
    }
    records_->emplace_back(data, static_cast<size_t>(count));
    return 0;
  }

 private:
  std::vector<std::string>* records_;
  std::deque<int16_t>* errors_;
};

class FileTableTest : public ::testing::Test {
 protected:
  FileTableTest() {
    ResetBreakForTesting();
    file_ = table_.Add(std::make_unique<MemoryFile>(&records_, &errors_));
  }
  ~FileTableTest() override { ResetBreakForTesting(); }

  sys::CC Write(const std::string& text) {
    return table_.Write(file_, text.data(), static_cast<int16_t>(text.size()), &written_);
  }
  // The starting -99 shows up in a failure if Info returns without setting the error.
  int16_t LastError() {
    int16_t error = -99;
    EXPECT_EQ(table_.Info(file_, &error), sys::CC::kEqual);
    return error;
  }

  FileTable table_;
  std::vector<std::string> records_;
  std::deque<int16_t> errors_;
  int16_t file_ = -1;
  int16_t written_ = -1;
};

TEST_F(FileTableTest, EachWriteIsOneRecord) {
  // File numbers start at 1, so the first Add gets 1.
  EXPECT_EQ(file_, 1);
  EXPECT_EQ(Write("first line"), sys::CC::kEqual);
  EXPECT_EQ(written_, 10);
  EXPECT_EQ(Write(""), sys::CC::kEqual);
  // A null buffer is accepted when the count is zero, as is a null count-written pointer, and it
  // still stores one empty record. With a count of 3, a null buffer fails with kBounds instead.
  EXPECT_EQ(table_.Write(file_, nullptr, 0, nullptr), sys::CC::kEqual);
  EXPECT_EQ(records_, (std::vector<std::string>{"first line", "", ""}));
  EXPECT_EQ(LastError(), 0);
}

// A break that is pending does not stop the write: the record is kept first, and then the write
// reports kLess with kBreak. Once the break has been taken, the next write behaves normally.
TEST_F(FileTableTest, PendingBreakIsReportedByTheNextWriteAfterItsRecord) {
  PressBreak();
  EXPECT_EQ(Write("kept"), sys::CC::kLess);
  EXPECT_EQ(LastError(), err::kBreak);
  EXPECT_EQ(records_, std::vector<std::string>{"kept"});
  EXPECT_TRUE(BreakTaken());
  EXPECT_EQ(Write("after"), sys::CC::kEqual);
  EXPECT_EQ(records_, (std::vector<std::string>{"kept", "after"}));
}

// A second press before the first break is taken ends the process with kBreakExitStatus.
// EXPECT_EXIT runs the presses in a child process so the test itself survives.
TEST_F(FileTableTest, SecondBreakEndsTheProcess) {
  EXPECT_EXIT(
      {
        PressBreak();
        PressBreak();
      },
      ::testing::ExitedWithCode(kBreakExitStatus), "");
}

// Every bad call reports zero bytes written. Info on the same file number gives the error, even
// for file 7, which was never opened: Info still fills in the error while returning kLess.
TEST_F(FileTableTest, BadWriteArguments) {
  struct Case {
    const char* what;
    int16_t filenum;
    const char* buffer;
    int16_t count;
    int16_t error;
  } errors[] = {
      {"file not open", 7, "x", 1, err::kFileNotOpen},
      {"negative count", file_, "x", -1, err::kIllegalCount},
      {"no buffer", file_, nullptr, 3, err::kBounds},
  };
  for (const Case& c : errors) {
    written_ = -1;
    EXPECT_EQ(table_.Write(c.filenum, c.buffer, c.count, &written_), sys::CC::kLess) << c.what;
    EXPECT_EQ(written_, 0) << c.what;
    int16_t error = 0;
    table_.Info(c.filenum, &error);
    EXPECT_EQ(error, c.error) << c.what;
  }
  EXPECT_TRUE(records_.empty());
  int16_t error = 0;
  EXPECT_EQ(table_.Info(7, &error), sys::CC::kLess);
}

// Of these errors, only kTimedOut makes ShouldRetry answer 1. A file number that is not open
// answers 0.
TEST_F(FileTableTest, FileErrorRetriesOnlyCurableErrors) {
  struct Case {
    int16_t error;
    int16_t answer;
  } cases[] = {
      {err::kTimedOut, 1},  // the store was locked by another process
      {err::kNoDiskSpace, 0}, {err::kFileFull, 0},
      {err::kPathDown, 0},                          // the reader of the pipe went away
      {err::kDiskIo, 0},      {err::kNotFound, 0},  // purged since the open
      {err::kSecurity, 0},
  };
  for (const Case& c : cases) {
    errors_.push_back(c.error);
    EXPECT_EQ(Write("x"), sys::CC::kLess) << c.error;
    EXPECT_EQ(LastError(), c.error);
    EXPECT_EQ(table_.ShouldRetry(file_), c.answer) << c.error;
  }
  EXPECT_EQ(table_.ShouldRetry(99), 0);  // not open
}

// kMaxRetries failures in a row each get 1, and the next one gets 0. A successful write resets the
// count, so the next failure gets 1 again.
TEST_F(FileTableTest, RetriesAreCappedUntilAWriteSucceeds) {
  for (int i = 0; i < kMaxRetries; ++i) {
    errors_.push_back(err::kTimedOut);
    ASSERT_EQ(Write("x"), sys::CC::kLess);
    ASSERT_EQ(table_.ShouldRetry(file_), 1) << "retry " << i;
  }
  errors_.push_back(err::kTimedOut);
  ASSERT_EQ(Write("x"), sys::CC::kLess);
  EXPECT_EQ(table_.ShouldRetry(file_), 0);

  EXPECT_EQ(Write("x"), sys::CC::kEqual);
  errors_.push_back(err::kTimedOut);
  ASSERT_EQ(Write("x"), sys::CC::kLess);
  EXPECT_EQ(table_.ShouldRetry(file_), 1);
}

// Files are numbered 1 through kMaxOpenFiles. One more Add returns -1, and Info(-1) then reports
// kNoControlBlock while returning kEqual.
TEST(FileTableLimitTest, FullTableFailsTheOpen) {
  FileTable table;
  std::vector<std::string> records;
  std::deque<int16_t> errors;
  for (int i = 0; i < kMaxOpenFiles; ++i) {
    ASSERT_EQ(table.Add(std::make_unique<MemoryFile>(&records, &errors)), i + 1);
  }
  EXPECT_EQ(table.Add(std::make_unique<MemoryFile>(&records, &errors)), -1);
  int16_t error = 0;
  EXPECT_EQ(table.Info(-1, &error), sys::CC::kEqual);
  EXPECT_EQ(error, err::kNoControlBlock);
}

}  // namespace
}  // namespace nsk
