// TWRITE over the fake platform: one WRITE per line, and what each kind of
// write failure leads to.
#include "driver/common/terminal_output.h"

#include "tests/support/program_test.h"

namespace keymend {
namespace {

using ::keymend::testing::ProgramTest;

class TwriteTest : public ProgramTest {
 protected:
  // TWRITE runs on file number 1 with the text's length, inside Run, so that a stop or an abend is
  // caught; nullopt means TWRITE returned.
  std::optional<sys::ProcessEnded> Write(const char* text) {
    return Run([text] { TWRITE(1, text, static_cast<int16_t>(std::strlen(text))); });
  }
};

TEST_F(TwriteTest, NoOutFileMeansNoCallAtAll) {
  // File number -1 stands for no OUT file: TWRITE returns 0 without making any call.
  EXPECT_EQ(TWRITE(-1, "lost", 4), 0);
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(TwriteTest, OneWriteWithThreeParameters) {
  int16_t fnum = 0;
  // Opening the home terminal gives file number 1; the open is then cleared from the calls so that
  // only the write's calls are compared.
  sys::FILE_OPEN_("$TERM.#HOME", 11, &fnum);
  fake.calls.clear();
  EXPECT_EQ(Write("a line"), std::nullopt);
  EXPECT_EQ(fake.calls, std::vector<std::string>{
                            "WRITE(filenum=1, buffer=\"a line\", write_count=6)"});
  EXPECT_EQ(fake.terminal, std::vector<std::string>{"a line"});
}

TEST_F(TwriteTest, RetriesTheSameBytesWhileFileerrorSaysSo) {
  int16_t fnum = 0;
  sys::FILE_OPEN_("$TERM.#HOME", 11, &fnum);
  fake.calls.clear();
  // After each failed WRITE, FILEINFO fetches error 45 and FILEERROR answers 1, so the same bytes
  // are written again; the third WRITE succeeds, and the line appears once.
  fake.write_errors = {45, 45};
  fake.fileerror_answers = {1, 1};
  EXPECT_EQ(Write("again"), std::nullopt);
  const std::vector<std::string> expected = {
      "WRITE(filenum=1, buffer=\"again\", write_count=5)", "FILEINFO(filenum=1, error)",
      "FILEERROR(filenum=1)",
      "WRITE(filenum=1, buffer=\"again\", write_count=5)", "FILEINFO(filenum=1, error)",
      "FILEERROR(filenum=1)",
      "WRITE(filenum=1, buffer=\"again\", write_count=5)",
  };
  EXPECT_EQ(fake.calls, expected);
  EXPECT_EQ(fake.terminal, std::vector<std::string>{"again"});
}

TEST_F(TwriteTest, GivesUpWithAbendWhenFileerrorSaysNo) {
  // When FILEERROR answers 0 for error 201, TWRITE gives up and the last call is ABEND.
  fake.write_errors = {201};
  fake.fileerror_answers = {0};
  std::optional<sys::ProcessEnded> ended = Write("x");
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->how, sys::ProcessEnded::How::kAbend);
  ASSERT_FALSE(fake.calls.empty());
  EXPECT_EQ(fake.calls.back(), "ABEND()");
}

TEST_F(TwriteTest, BreakFinishesTheSearchThenStops) {
  // Neither of these errors asks FILEERROR: the open search, here SEARCHID 4, is finished before
  // PROCESS_STOP_ ends the process with completion 0.
  for (int16_t error : {110, 111}) {
    SCOPED_TRACE(error);
    fake.calls.clear();
    SEARCHID = 4;
    fake.write_errors = {error};
    std::optional<sys::ProcessEnded> ended = Write("x");
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->how, sys::ProcessEnded::How::kProcessStop);
    EXPECT_EQ(ended->completion_code, 0);
    const std::vector<std::string> expected = {
        "WRITE(filenum=1, buffer=\"x\", write_count=1)", "FILEINFO(filenum=1, error)",
        "FILENAME_FINDFINISH_(searchid=4)", "PROCESS_STOP_()"};
    EXPECT_EQ(fake.calls, expected);
  }
}

TEST_F(TwriteTest, LineHelpersNeverWritePastTheBuffer) {
  // PutText clips at kLineBufferBytes: the 100 extra bytes are dropped, RoomLeft becomes 0, and
  // later text adds nothing.
  StartLine();
  const std::string big(kLineBufferBytes + 100, 'x');
  PutText(big.data(), static_cast<int>(big.size()));
  EXPECT_EQ(LINENEXT - LINESTART, kLineBufferBytes);
  EXPECT_EQ(RoomLeft(), 0);
  PutText("more");
  EXPECT_EQ(LINENEXT - LINESTART, kLineBufferBytes);
}

}  // namespace
}  // namespace keymend
