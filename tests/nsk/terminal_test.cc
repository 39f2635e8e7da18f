/*
 * Tests Terminal and TerminalOutput over ScriptedWrite, a host write whose result each test sets
 * up in advance. WriteRecord adds a newline to each record and keeps writing through short writes,
 * zero progress and EINTR. It turns host errno values into Guardian errors, and a break pressed
 * during a write still lets the whole line out while the break stays pending. A TerminalOutput
 * that may wait sends its first line at once and holds later lines until Flush or until they no
 * longer fit in kWaitingBytes. It reports a failed flush on the next write and is shared, in call
 * order, by every Terminal made on it. The last tests use real pipes, /dev/null, /dev/tty and
 * /dev/full.
 */
#include "nsk/process/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <string>

#include "nsk/process/break_key.h"
#include "nsk/store/host_errors.h"

namespace nsk {
namespace {

// The host as the injected write sees it: each call takes the next step.
// A step > 0 writes at most that many bytes, 0 reports no progress, < 0
// fails with that errno (negated). No steps left: everything is written.
std::deque<int> steps;
std::string host_output;
int break_on_call = 0;  // the call (from 1) at which Ctrl-C is pressed
// Counts every call, failed ones included, so tests can see lines that were sent together in one
// call.
int host_calls = 0;

ssize_t ScriptedWrite(int, const void* data, size_t size) {
  ++host_calls;
  // The break is pressed before the step is taken, so a -EINTR step on that call acts like a write
  // cut short by the break.
  if (break_on_call > 0 && --break_on_call == 0) PressBreak();
  int step = static_cast<int>(size);
  if (!steps.empty()) {
    step = steps.front();
    steps.pop_front();
  }
  if (step < 0) {
    errno = -step;
    return -1;
  }
  // The call never writes more than was asked for, even when the step is larger.
  const size_t n = std::min(size, static_cast<size_t>(step));
  host_output.append(static_cast<const char*>(data), n);
  return static_cast<ssize_t>(n);
}

class TerminalTest : public ::testing::Test {
 protected:
  // ScriptedWrite is a plain function and keeps its state in globals, so each test resets them.
  // The break is reset again on exit so that a pending break does not carry into the next test.
  TerminalTest() {
    ResetBreakForTesting();
    steps.clear();
    host_output.clear();
    break_on_call = 0;
    host_calls = 0;
  }
  ~TerminalTest() override { ResetBreakForTesting(); }

  int16_t Write(const std::string& text) {
    return terminal_.WriteRecord(text.data(), static_cast<int>(text.size()));
  }

  // The file descriptor 1 is never written, because ScriptedWrite ignores its descriptor.
  Terminal terminal_{1, &ScriptedWrite};
};

TEST_F(TerminalTest, RecordsBecomeLines) {
  EXPECT_EQ(Write("KEYMEND (201)"), 0);
  EXPECT_EQ(Write(""), 0);
  EXPECT_EQ(host_output, "KEYMEND (201)\n\n");
}

TEST_F(TerminalTest, ShortWritesAndInterruptionsAreFinished) {
  // 19 bytes with the newline: 1, nothing, 2, an interruption, 3, an interruption, and then the
  // remaining 13 bytes in one call.
  steps = {1, 0, 2, -EINTR, 3, -EINTR, 100};
  EXPECT_EQ(Write("$DATA.SALES.ORDERS"), 0);
  EXPECT_EQ(host_output, "$DATA.SALES.ORDERS\n");
}

TEST_F(TerminalTest, BreakDuringABlockedWriteLetsTheLineOut) {
  break_on_call = 1;
  steps = {-EINTR};
  EXPECT_EQ(Write("whole"), 0);
  EXPECT_EQ(host_output, "whole\n");
  EXPECT_TRUE(BreakPending());  // reported by the file table, after the record
}

TEST_F(TerminalTest, BreakAfterPartOfALineLetsTheLineFinish) {
  break_on_call = 2;
  steps = {2, -EINTR};
  EXPECT_EQ(Write("abcdef"), 0);
  EXPECT_EQ(host_output, "abcdef\n");
  EXPECT_TRUE(BreakPending());  // kept for the next WRITE
}

TEST_F(TerminalTest, HostErrorsBecomeGuardianErrors) {
  struct Case {
    int errno_value;
    int16_t error;
  } cases[] = {
      {ENOSPC, err::kNoDiskSpace},
      {EFBIG, err::kFileFull},
      {EPIPE, err::kPathDown},
      {EIO, err::kDiskIo},
  };
  for (const Case& c : cases) {
    // Two bytes land, then the error comes back with no retry, so exactly "ab" stays written.
    steps = {2, -c.errno_value};
    host_output.clear();
    EXPECT_EQ(Write("abcdef"), c.error) << c.errno_value;
    EXPECT_EQ(host_output, "ab") << c.errno_value;
  }
}

TEST_F(TerminalTest, NoProgressForEverIsAnError) {
  // 100 calls that make no progress end in kDiskIo, so the writer gives up within 100 calls
  // instead of looping.
  steps.assign(100, 0);
  EXPECT_EQ(Write("abc"), err::kDiskIo);
}

// ---- Lines that may wait -------------------------------------------------

class WaitingTerminalTest : public TerminalTest {
 protected:
  int16_t Line(const std::string& text) {
    return output_.WriteLine(text.data(), static_cast<int>(text.size()));
  }
  // The last argument turns waiting on.
  TerminalOutput output_{1, &ScriptedWrite, true};
};

TEST_F(WaitingTerminalTest, TheFirstLineLeavesAtOnceTheRestTogether) {
  EXPECT_EQ(Line("banner"), 0);
  EXPECT_EQ(host_output, "banner\n");
  EXPECT_EQ(Line("one"), 0);
  EXPECT_EQ(Line("two"), 0);
  EXPECT_EQ(host_output, "banner\n");
  EXPECT_EQ(output_.Flush(), 0);
  EXPECT_EQ(host_output, "banner\none\ntwo\n");
  // Two host calls: the banner, then one call for both waiting lines.
  EXPECT_EQ(host_calls, 2);
  EXPECT_EQ(output_.Flush(), 0);
  EXPECT_EQ(host_calls, 2);  // nothing waits: no call
}

TEST_F(WaitingTerminalTest, ALineThatDoesNotFitLetsTheOthersOutFirst) {
  ASSERT_EQ(Line("first"), 0);
  const std::string line(999, 'x');  // 1,000 bytes with its newline
  // fit is how many 1,000-byte lines fit in the room, and last is sized so that, with its newline,
  // it is one byte more than the room left after "first" and those lines.
  const size_t fit = TerminalOutput::kWaitingBytes / 1000;
  for (size_t i = 0; i < fit; ++i) ASSERT_EQ(Line(line), 0);
  EXPECT_EQ(host_output.size(), 6u);
  // One byte more than the room left, with its newline.
  const std::string last(TerminalOutput::kWaitingBytes - fit * 1000, 'y');
  EXPECT_EQ(Line(last), 0);
  // The line that does not fit first sends the waiting lines out, then waits alone.
  EXPECT_EQ(host_output.size(), 6 + fit * 1000);
  EXPECT_EQ(output_.waiting(), last.size() + 1);
  EXPECT_EQ(output_.Flush(), 0);
  EXPECT_EQ(host_output.substr(host_output.size() - last.size() - 1), last + "\n");
}

TEST_F(WaitingTerminalTest, AFailedFlushIsTheNextWritesErrorAndNothingIsLost) {
  ASSERT_EQ(Line("a"), 0);
  ASSERT_EQ(Line("bc"), 0);
  // "a" went out at once, so the flush writes "b" from the waiting "bc\n" and then fails.
  steps = {1, -ENOSPC};
  EXPECT_EQ(output_.Flush(), err::kNoDiskSpace);
  EXPECT_EQ(host_output, "a\nb");
  // The stored error is returned instead of writing, and this line is dropped. The unwritten "c\n"
  // is kept and goes out with the next flush.
  EXPECT_EQ(Line("not written"), err::kNoDiskSpace);
  EXPECT_EQ(Line("d"), 0);  // reported once; the host has room again
  EXPECT_EQ(output_.Flush(), 0);
  EXPECT_EQ(host_output, "a\nbc\nd\n");
}

TEST_F(WaitingTerminalTest, EveryOpenOfTheTerminalWritesInOrder) {
  // Two Terminals share one output. "x" leaves at once as the first line, and y and z wait and
  // follow in call order.
  Terminal first(&output_), second(&output_);
  EXPECT_EQ(first.WriteRecord("x", 1), 0);
  EXPECT_EQ(second.WriteRecord("y", 1), 0);
  EXPECT_EQ(first.WriteRecord("z", 1), 0);
  EXPECT_EQ(output_.Flush(), 0);
  EXPECT_EQ(host_output, "x\ny\nz\n");
}

TEST(OutputMayWaitTest, FilesAndNullWaitPipesAndTerminalsDoNot) {
  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  const int null = open("/dev/null", O_WRONLY);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // A temporary file and /dev/null may hold lines back, while a pipe, a bad descriptor and a
  // terminal may not.
  EXPECT_TRUE(OutputMayWait(fileno(file)));
  EXPECT_TRUE(OutputMayWait(null));
  EXPECT_FALSE(OutputMayWait(fds[1]));
  EXPECT_FALSE(OutputMayWait(-1));
  const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY);
  if (tty >= 0) {
    EXPECT_FALSE(OutputMayWait(tty));
    close(tty);
  }
  close(fds[0]);
  close(fds[1]);
  close(null);
  fclose(file);
}

TEST(RealTerminalTest, WritesToAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Terminal terminal(fds[1]);
  EXPECT_EQ(terminal.WriteRecord("line one", 8), 0);
  EXPECT_EQ(terminal.WriteRecord("two", 3), 0);
  close(fds[1]);
  char buffer[64];
  const ssize_t n = read(fds[0], buffer, sizeof buffer);
  close(fds[0]);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "line one\ntwo\n");
}

TEST(RealTerminalTest, ClosedPipeIsPathDown) {
  // Ignoring SIGPIPE makes a write to a closed pipe fail with EPIPE instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  Terminal terminal(fds[1]);
  EXPECT_EQ(terminal.WriteRecord("x", 1), err::kPathDown);
  close(fds[1]);
}

TEST(RealTerminalTest, FullDeviceIsNoDiskSpace) {
  const int fd = open("/dev/full", O_WRONLY);
  // /dev/full fails every write with ENOSPC, and the test is skipped where it does not exist.
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  Terminal terminal(fd);
  EXPECT_EQ(terminal.WriteRecord("x", 1), err::kNoDiskSpace);
  close(fd);
}

}  // namespace
}  // namespace nsk
