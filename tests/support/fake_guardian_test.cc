// The fake's own contract: calls are recorded with only the parameters
// passed, scripted results take the place of normal work, and process ends
// are thrown.
#include "tests/support/fake_guardian.h"

#include <gtest/gtest.h>

namespace keymend::testing {
namespace {

using sys::Guardian;
using sys::ProcessEnded;

class FakeGuardianTest : public ::testing::Test {
 protected:
  FakeGuardianTest() { previous_ = sys::install(&fake); }
  ~FakeGuardianTest() override { sys::install(previous_); }
  FakeGuardian fake;

 private:
  Guardian* previous_;
};

TEST_F(FakeGuardianTest, RecordsOnlyThePassedParameters) {
  int16_t fnum = 0;
  sys::FILE_OPEN_("$TERM.#HOME", 11, &fnum);
  sys::FILE_OPEN_("$X.Y.Z", 6, &fnum, 0, std::nullopt, 1);
  ASSERT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[0], "FILE_OPEN_(filename=\"$TERM.#HOME\", length=11, filenum)");
  EXPECT_EQ(fake.calls[1],
            "FILE_OPEN_(filename=\"$X.Y.Z\", length=6, filenum, access=0, nowait_depth=1)");
  EXPECT_EQ(fnum, -1);
}

TEST_F(FakeGuardianTest, ScriptedResultReplacesTheWork) {
  fake.files["$DATA.A.B"] = {};
  fake.ScriptResult("FILE_GETINFOBYNAME_", 45);
  int16_t info[5] = {9, 9, 9, 9, 9};
  EXPECT_EQ(sys::FILE_GETINFOBYNAME_("$DATA.A.B", 9, info), 45);
  EXPECT_EQ(info[3], 9);
  EXPECT_EQ(sys::FILE_GETINFOBYNAME_("$DATA.A.B", 9, info), 0);
  EXPECT_EQ(info[3], 3);
}

TEST_F(FakeGuardianTest, WritesGoToTheTerminalUnlessAnErrorIsQueued) {
  int16_t fnum = 0;
  sys::FILE_OPEN_("$term.#home", 11, &fnum);
  fake.write_errors = {111};
  EXPECT_EQ(sys::WRITE(fnum, "one", 3), sys::CC::kLess);
  int16_t error = 0;
  sys::FILEINFO(fnum, &error);
  EXPECT_EQ(error, 111);
  EXPECT_EQ(sys::WRITE(fnum, "two", 3), sys::CC::kEqual);
  EXPECT_EQ(fake.terminal, std::vector<std::string>{"two"});
}

// A file of `files` opens only with `access`; `read_only` refuses writing
// opens and label writes alike; a closed number is given out again.
TEST_F(FakeGuardianTest, FilesOpenForTheirAccessAndClose) {
  fake.files["$DATA.A.B"] = {};
  fake.files["$DATA.A.LOCKED"] = {};
  fake.read_only.insert("$DATA.A.LOCKED");
  int16_t fnum = 0;
  EXPECT_EQ(sys::FILE_OPEN_("$DATA.A.B", 9, &fnum), sys::err::kNotFound);
  EXPECT_EQ(sys::FILE_OPEN_("$data.a.b", 9, &fnum, sys::kAccessWriteOnly), 0);
  EXPECT_EQ(fnum, 2);
  EXPECT_EQ(sys::FILE_CLOSE_(fnum), 0);
  EXPECT_EQ(sys::FILE_CLOSE_(fnum), sys::err::kFileNotOpen);
  EXPECT_EQ(sys::FILE_OPEN_("$DATA.A.LOCKED", 14, &fnum, sys::kAccessReadWrite),
            sys::err::kSecurity);
  EXPECT_EQ(fnum, -1);
  EXPECT_EQ(sys::FILE_OPEN_("$DATA.A.LOCKED", 14, &fnum, sys::kAccessReadOnly), 0);
  EXPECT_EQ(fnum, 2);
  const int16_t items[5] = {100, 101, 102, 103, 104};
  const int16_t values[2] = {0, 0};
  EXPECT_EQ(sys::FILE_ALTERLIST_("$DATA.A.LOCKED", 14, items, 5, values, 4), sys::err::kSecurity);
  EXPECT_EQ(fake.CallsTo("FILE_CLOSE_"),
            (std::vector<std::string>{"FILE_CLOSE_(filenum=2)", "FILE_CLOSE_(filenum=2)"}));
}

TEST_F(FakeGuardianTest, ProcessEndsAreThrown) {
  try {
    sys::PROCESS_STOP_(nullptr, std::nullopt, std::nullopt, 2);
    FAIL() << "PROCESS_STOP_ returned";
  } catch (const ProcessEnded& e) {
    EXPECT_EQ(e.how, ProcessEnded::How::kProcessStop);
    EXPECT_EQ(e.completion_code, 2);
  }
  EXPECT_THROW(sys::ABEND(), ProcessEnded);
}

}  // namespace
}  // namespace keymend::testing
