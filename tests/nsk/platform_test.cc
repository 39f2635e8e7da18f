// The real platform on a real node in a temporary directory.
#include "nsk/process/platform.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nsk/process/break_key.h"
#include "nsk/store/fault.h"
#include "nsk/store/host_errors.h"
#include "tests/support/run_command.h"

namespace nsk {
namespace {

// Collects every terminal write made through CaptureTerminal; the fixture constructor clears it,
// because globals outlive each test.
std::string terminal_output;
bool terminal_full = false;  // the host's disk is full

// Installed as process.terminal_write and shaped like write(2). When terminal_full is set it fails
// with ENOSPC, which the waiting-lines test expects FinishOutput to report as err::kNoDiskSpace.
ssize_t CaptureTerminal(int, const void* data, size_t size) {
  if (terminal_full) {
    errno = ENOSPC;
    return -1;
  }
  terminal_output.append(static_cast<const char*>(data), size);
  return static_cast<ssize_t>(size);
}

// What the startup procedure was called with.
struct StartupCall {
  // Counted so that a test can show the procedure ran exactly once.
  int calls = 0;
  int16_t* rucb = nullptr;
  void* passthru = nullptr;
  std::string message;
  int16_t length = 0;
  // Starts at -1, so a recorded 0 shows the value was really passed in.
  int16_t match = -1;
} startup_call;

// Copies `length` bytes of the message as characters; the int16_t words are read in their
// in-memory byte order.
void RecordStartup(int16_t* rucb, void* passthru, const int16_t* message, int16_t length,
                   int16_t match) {
  ++startup_call.calls;
  startup_call.rucb = rucb;
  startup_call.passthru = passthru;
  startup_call.message.assign(reinterpret_cast<const char*>(message), static_cast<size_t>(length));
  startup_call.length = length;
  startup_call.match = match;
}

class PlatformTest : public ::testing::Test {
 protected:
  // Each test gets a fresh catalog in its own temporary directory, and the global state is reset
  // first, since globals persist across tests in one binary.
  PlatformTest() {
    ResetBreakForTesting();
    terminal_output.clear();
    terminal_full = false;
    startup_call = StartupCall();
    NodeSettings settings;
    settings.node_name = "\\TEST";
    // The high byte is 'J' + 10 and the low byte is 6; SystemInformationFromTheNodeSettings
    // expects this same packed value back.
    settings.os_version = static_cast<int16_t>((('J' + 10) << 8) | 6);
    settings.os_update = 15;
    EXPECT_TRUE(Catalog::Create(dir_.path() + "/node", settings, CatalogOptions(), &catalog_).ok());
    // LOG and SECURED are type 2, which later comments call entry-sequenced. KEYED is type 3,
    // which a plain open refuses with kNotAllowedOnType. SECURED belongs to SALES.JOE with
    // security "AOAA".
    Create("$DATA.USER.LOG", 2);
    Create("$DATA.USER.KEYED", 3);
    Create("$DATA.USER.SECURED", 2, "SALES.JOE", "AOAA");
    // The default User() is what OutFileNeedsWriteAccess calls the super user.
    platform_ = MakePlatform(User());
  }
  // Uninstalls the fault plan, which points to a FaultPlan local to a test body that is already
  // gone.
  ~PlatformTest() override {
    InstallFaultPlan(nullptr);
    ResetBreakForTesting();
  }

  // ASSERT_TRUE here leaves only this helper on failure; the calling test carries on.
  void Create(const std::string& name, int16_t type, const std::string& owner = "SUPER.SUPER",
              const std::string& security = "AAAA") {
    FileEntry entry;
    entry.name = name;
    entry.file_type = type;
    entry.owner = owner;
    entry.security = security;
    ASSERT_TRUE(catalog_->CreateFile(entry).ok()) << name;
  }

  // Every platform made here shares catalog_, so files written by one are seen by the others and
  // by Records.
  std::unique_ptr<Platform> MakePlatform(const User& user, bool terminal_may_wait = false) {
    ProcessSettings process;
    process.terminal_may_wait = terminal_may_wait;
    // Node \TEST, volume $DATA and subvolume USER; partial names such as "LOG" and "user.log"
    // resolve to $DATA.USER.LOG through these.
    process.defaults = NameDefaults{"\\TEST", "$DATA", "USER"};
    process.user = user;
    // The home terminal serves as both in-file and out-file, and "A,B" is the parameter text;
    // InitializerHandsTheMessageOverOnce checks the resulting layout.
    process.startup = BuildStartupMessage(process.defaults, kHomeTerminal, kHomeTerminal, "A,B");
    process.terminal_write = &CaptureTerminal;
    return std::make_unique<Platform>(catalog_.get(), std::move(process));
  }

  // Passes the name's length with every optional argument left empty; a null platform means the
  // fixture's own.
  int16_t Open(const std::string& name, int16_t* filenum, Platform* platform = nullptr) {
    return (platform ? platform : platform_.get())
        ->FILE_OPEN_(name.data(), static_cast<int16_t>(name.size()), filenum, {}, {}, {}, {}, {});
  }
  // A kEqual result means success; on kLess, the error is read through FILEINFO (see LastError).
  sys::CC Write(int16_t filenum, const std::string& text) {
    return platform_->WRITE(filenum, text.data(), static_cast<int16_t>(text.size()), nullptr, {});
  }
  int16_t LastError(int16_t filenum) {
    // Starts at -1, so a call that leaves `error` unset does not pass for success.
    int16_t error = -1;
    platform_->FILEINFO(filenum, &error);
    return error;
  }
  // Reads straight from the catalog, bypassing the platform; the callback returns true to keep
  // reading.
  std::vector<std::string> Records(const std::string& name) {
    std::vector<std::string> records;
    EXPECT_TRUE(catalog_
                    ->ReadRecords(name,
                                  [&records](const std::string& r) {
                                    records.push_back(r);
                                    return true;
                                  })
                    .ok());
    return records;
  }

  keymend::testing::ScopedTempDir dir_;
  std::unique_ptr<Catalog> catalog_;
  std::unique_ptr<Platform> platform_;
};

TEST_F(PlatformTest, InitializerHandsTheMessageOverOnce) {
  int16_t rucb[4] = {};
  int passthru = 0;
  // rucb and passthru must reach the callback as the same pointers, not as copies.
  EXPECT_EQ(platform_->INITIALIZER(rucb, &passthru, &RecordStartup, nullptr, nullptr, {}, {}), 0);
  EXPECT_EQ(startup_call.calls, 1);
  EXPECT_EQ(startup_call.rucb, rucb);
  EXPECT_EQ(startup_call.passthru, &passthru);
  // A 66-byte fixed part plus 4 bytes of parameter: "A,B" followed by a zero byte.
  EXPECT_EQ(startup_call.length, 66 + 4);
  // Bytes 2 to 17 hold the default volume and subvolume, each padded with spaces to 8 characters.
  EXPECT_EQ(startup_call.message.substr(2, 16), "$DATA   USER    ");
  EXPECT_EQ(startup_call.message.substr(66), std::string("A,B", 4));
  EXPECT_EQ(startup_call.match, 0);

  // A second call fails and does not call the procedure again, so the count stays at 1.
  EXPECT_NE(platform_->INITIALIZER(nullptr, nullptr, &RecordStartup, nullptr, nullptr, {}, {}), 0);
  EXPECT_EQ(startup_call.calls, 1);
}

// Nothing is closed in this test, so each successful open takes the next number from 1 and
// failures take none.
TEST_F(PlatformTest, FileOpen) {
  struct Case {
    const char* name;
    int16_t error;
  } cases[] = {
      {"$TERM.#HOME", 0},
      {"$term.#home", 0},
      {"\\test.$TERM.#HOME", 0},
      {"LOG", 0},
      {"user.log", 0},
      {"$DATA.USER.LOG", 0},
      {"\\TEST.$DATA.USER.LOG", 0},
      {"", err::kIllegalName},
      {"L*", err::kIllegalName},
      {"$DATA.USER", err::kIllegalName},
      {"1LOG", err::kIllegalName},
      {"\\FAR.$TERM.#HOME", err::kNoSuchDevice},
      {"\\FAR.$DATA.USER.LOG", err::kNoSuchDevice},
      {"$TERM.#OTHER", err::kNoSuchDevice},
      {"$TAPE", err::kNoSuchDevice},
      {"$NOVOL.USER.LOG", err::kNoSuchDevice},
      {"MISSING", err::kNotFound},
      {"KEYED", err::kNotAllowedOnType},
  };
  int16_t expected_number = 1;
  for (const Case& c : cases) {
    // -7 is a sentinel, so the test can see that a failed open sets -1.
    int16_t filenum = -7;
    EXPECT_EQ(Open(c.name, &filenum), c.error) << c.name;
    if (c.error == 0) {
      EXPECT_EQ(filenum, expected_number++) << c.name;
    } else {
      EXPECT_EQ(filenum, -1) << c.name;
      // FILEINFO on -1 reports the error of the last failed open.
      EXPECT_EQ(LastError(-1), c.error) << c.name;
    }
  }
}

TEST_F(PlatformTest, OutFileNeedsWriteAccess) {
  int16_t filenum = 0;
  // ANN is refused SECURED, since "AOAA" lets only its owner JOE write, but may open LOG, whose
  // security is "AAAA".
  std::unique_ptr<Platform> ann = MakePlatform(User{"SALES", "ANN"});
  EXPECT_EQ(Open("SECURED", &filenum, ann.get()), err::kSecurity);
  EXPECT_EQ(filenum, -1);
  EXPECT_EQ(Open("LOG", &filenum, ann.get()), 0);
  std::unique_ptr<Platform> joe = MakePlatform(User{"SALES", "JOE"});
  EXPECT_EQ(Open("SECURED", &filenum, joe.get()), 0);
  EXPECT_EQ(Open("SECURED", &filenum), 0);  // the super user
}

// With `access` passed a structured file opens too, for its access check:
// the access asked for decides, and it takes no records.
TEST_F(PlatformTest, OpenWithAccessChecksIt) {
  Create("$DATA.USER.READABLE", 3, "SALES.JOE", "AOAA");  // any user reads, only JOE writes
  Create("$DATA.USER.WRITABLE", 3, "SALES.JOE", "OAAA");  // any user writes, only JOE reads
  // Each case runs once as ANN and once as JOE; an access value of 3 is refused with
  // kBadParameterValue for both users.
  const struct {
    const char* name;
    std::optional<int16_t> access;
    int16_t ann;  // the error for SALES.ANN
    int16_t joe;  // the error for SALES.JOE
  } cases[] = {
      {"READABLE", sys::kAccessReadOnly, 0, 0},
      {"READABLE", sys::kAccessWriteOnly, err::kSecurity, 0},
      {"READABLE", sys::kAccessReadWrite, err::kSecurity, 0},
      {"WRITABLE", sys::kAccessWriteOnly, 0, 0},
      {"WRITABLE", sys::kAccessReadOnly, err::kSecurity, 0},
      {"WRITABLE", sys::kAccessReadWrite, err::kSecurity, 0},
      {"WRITABLE", std::nullopt, err::kNotAllowedOnType, err::kNotAllowedOnType},
      {"WRITABLE", 3, err::kBadParameterValue, err::kBadParameterValue},
      {"MISSING", sys::kAccessWriteOnly, err::kNotFound, err::kNotFound},
      {"SECURED", sys::kAccessReadOnly, 0, 0},  // entry-sequenced, read by anyone
  };
  std::unique_ptr<Platform> ann = MakePlatform(User{"SALES", "ANN"});
  std::unique_ptr<Platform> joe = MakePlatform(User{"SALES", "JOE"});
  for (const auto& c : cases) {
    // The pairs are copied into `platform` and `error` by value for each pass.
    for (auto [platform, error] : {std::pair{ann.get(), c.ann}, std::pair{joe.get(), c.joe}}) {
      SCOPED_TRACE(std::string(c.name) + (platform == ann.get() ? " as ANN" : " as JOE"));
      int16_t filenum = -7;
      EXPECT_EQ(platform->FILE_OPEN_(c.name, static_cast<int16_t>(std::strlen(c.name)), &filenum,
                                     c.access, {}, {}, {}, {}),
                error);
      if (error != 0) {
        EXPECT_EQ(filenum, -1);
        continue;
      }
      // Always number 1: the file before it was closed.
      EXPECT_EQ(filenum, 1);
      // The type-3 files opened with access take no records: WRITE fails with kNotAllowedOnType.
      // SECURED is entry-sequenced, so it is not probed this way.
      if (std::string(c.name) != "SECURED") {
        EXPECT_EQ(platform->WRITE(filenum, "x", 1, nullptr, {}), sys::CC::kLess);
        int16_t last = 0;
        platform->FILEINFO(filenum, &last);
        EXPECT_EQ(last, err::kNotAllowedOnType);
      }
      EXPECT_EQ(platform->FILE_CLOSE_(filenum), 0);
      // A second close of the same number fails with kFileNotOpen, which shows the first close
      // freed it for the next open.
      EXPECT_EQ(platform->FILE_CLOSE_(filenum), err::kFileNotOpen);
    }
  }
}

TEST_F(PlatformTest, TerminalGetsOneLinePerWrite) {
  int16_t term = 0;
  ASSERT_EQ(Open("$TERM.#HOME", &term), 0);
  int16_t written = -1;
  // Each WRITE becomes one line ending in a newline, so an empty write gives an empty line;
  // `written` reports 11 bytes.
  EXPECT_EQ(platform_->WRITE(term, "banner line", 11, &written, {}), sys::CC::kEqual);
  EXPECT_EQ(written, 11);
  EXPECT_EQ(Write(term, ""), sys::CC::kEqual);
  EXPECT_EQ(Write(term, "$DATA.SALES.ORDERS ....... OK"), sys::CC::kEqual);
  EXPECT_EQ(terminal_output, "banner line\n\n$DATA.SALES.ORDERS ....... OK\n");
  EXPECT_EQ(LastError(term), 0);
}

// Lines that wait leave before a label changes and as the process ends: a
// report never says less than the node shows, but for the file at hand.
TEST_F(PlatformTest, WaitingLinesLeaveBeforeALabelWriteAndAtTheEnd) {
  // With terminal_may_wait set, "banner" appears at once while the next line is held back.
  platform_ = MakePlatform(User(), true);
  Create("$DATA.USER.HEAD", 3);
  int16_t term = 0;
  ASSERT_EQ(Open("$TERM.#HOME", &term), 0);
  EXPECT_EQ(Write(term, "banner"), sys::CC::kEqual);
  EXPECT_EQ(Write(term, "$DATA.USER.KEYED  OK"), sys::CC::kEqual);
  EXPECT_EQ(terminal_output, "banner\n");
  // The label written back as it is.
  const int16_t items[5] = {100, 101, 102, 103, 104};
  int16_t label[512] = {};
  int16_t length = 0, error_item = -1;
  ASSERT_EQ(platform_->FILE_GETINFOLISTBYNAME_("HEAD", 4, items, 5, label, sizeof label, &length,
                                               &error_item),
            0);
  // Reading the label leaves held lines waiting; only the alter call below releases them, before
  // it changes anything.
  EXPECT_EQ(terminal_output, "banner\n");
  EXPECT_EQ(platform_->FILE_ALTERLIST_("HEAD", 4, items, 5, label, length, {}, &error_item), 0);
  EXPECT_EQ(terminal_output, "banner\n$DATA.USER.KEYED  OK\n");
  EXPECT_EQ(Write(term, "$DATA.USER.HEAD  modified"), sys::CC::kEqual);
  // FinishOutput releases the remaining held line and returns 0.
  EXPECT_EQ(platform_->FinishOutput(), 0);
  EXPECT_EQ(terminal_output, "banner\n$DATA.USER.KEYED  OK\n$DATA.USER.HEAD  modified\n");

  // Lines that cannot leave at the end are an error of the process's.
  EXPECT_EQ(Write(term, "$DATA.USER.LOG  OK"), sys::CC::kEqual);
  // CaptureTerminal now fails with ENOSPC, so the held line cannot leave and FinishOutput returns
  // kNoDiskSpace.
  terminal_full = true;
  EXPECT_EQ(platform_->FinishOutput(), err::kNoDiskSpace);
}

TEST_F(PlatformTest, EntrySequencedOutFileGetsOneRecordPerWrite) {
  int16_t log = 0;
  ASSERT_EQ(Open("LOG", &log), 0);
  EXPECT_EQ(Write(log, "first"), sys::CC::kEqual);
  EXPECT_EQ(Write(log, ""), sys::CC::kEqual);
  // An embedded newline is stored as it is, inside a single record, and nothing of an out-file
  // reaches the terminal.
  EXPECT_EQ(Write(log, std::string("with\nnewline", 12)), sys::CC::kEqual);
  EXPECT_EQ(Records("$DATA.USER.LOG"), (std::vector<std::string>{"first", "", "with\nnewline"}));
  EXPECT_EQ(terminal_output, "");
}

TEST_F(PlatformTest, PendingBreakIsReportedByTheNextWriteAfterItsRecord) {
  int16_t log = 0, term = 0;
  ASSERT_EQ(Open("LOG", &log), 0);
  ASSERT_EQ(Open("$TERM.#HOME", &term), 0);
  // The break is pending before the write, yet the record is still stored; only then does WRITE
  // return kLess with kBreak, and the following write succeeds.
  PressBreak();
  EXPECT_EQ(Write(log, "kept"), sys::CC::kLess);
  EXPECT_EQ(LastError(log), err::kBreak);
  EXPECT_EQ(Records("$DATA.USER.LOG"), std::vector<std::string>{"kept"});
  EXPECT_EQ(Write(log, "next"), sys::CC::kEqual);

  // Clears the break state first, so the terminal case starts like the log case.
  ResetBreakForTesting();
  PressBreak();
  EXPECT_EQ(Write(term, "kept"), sys::CC::kLess);
  EXPECT_EQ(LastError(term), err::kBreak);
  EXPECT_EQ(terminal_output, "kept\n");
}

TEST_F(PlatformTest, StoreFailuresOfAnOutFileAndFileError) {
  int16_t log = 0;
  ASSERT_EQ(Open("LOG", &log), 0);
  FaultPlan plan;
  InstallFaultPlan(&plan);
  struct Case {
    FaultKind kind;
    int16_t error;
    int16_t retry;
  } cases[] = {
      {FaultKind::kBusy, err::kTimedOut, 1},  // another process holds the lock
      {FaultKind::kDiskFull, err::kNoDiskSpace, 0},
      {FaultKind::kIoError, err::kDiskIo, 0},
  };
  for (const Case& c : cases) {
    // Fails the next store operation with the given kind. FILEERROR returns 1, meaning retry, only
    // for kBusy; disk full and I/O errors return 0.
    plan.FailNth(1, c.kind);
    EXPECT_EQ(Write(log, "x"), sys::CC::kLess) << c.error;
    EXPECT_EQ(LastError(log), c.error);
    EXPECT_EQ(platform_->FILEERROR(log), c.retry) << c.error;
  }
  plan.Clear();
  EXPECT_EQ(Write(log, "after"), sys::CC::kEqual);
  // Only "after" is stored, so the three failed writes left no records behind.
  EXPECT_EQ(Records("$DATA.USER.LOG"), std::vector<std::string>{"after"});

  // A file purged behind the process's back: not curable.
  ASSERT_TRUE(catalog_->PurgeFile("$DATA.USER.LOG").ok());
  EXPECT_EQ(Write(log, "x"), sys::CC::kLess);
  EXPECT_EQ(LastError(log), err::kNotFound);
  EXPECT_EQ(platform_->FILEERROR(log), 0);
}

TEST_F(PlatformTest, ProcessEnds) {
  // Runs `body` and returns the ProcessEnded it throws; if nothing is thrown, it records a failure
  // and returns a default value.
  auto ended = [](const std::function<void()>& body) {
    try {
      body();
    } catch (const sys::ProcessEnded& e) {
      return e;
    }
    ADD_FAILURE() << "the process did not end";
    return sys::ProcessEnded{};
  };
  using How = sys::ProcessEnded::How;
  // With no process handle, STOP ends the caller, and an omitted completion code reads as 0.
  sys::ProcessEnded e = ended([&] { platform_->STOP(nullptr, {}, nullptr, {}); });
  EXPECT_EQ(e.how, How::kStop);
  EXPECT_EQ(e.completion_code, 0);
  e = ended([&] { platform_->STOP(nullptr, {}, nullptr, 2); });
  EXPECT_EQ(e.completion_code, 2);
  e = ended([&] { platform_->PROCESS_STOP_(nullptr, {}, {}, {}); });
  EXPECT_EQ(e.how, How::kProcessStop);
  EXPECT_EQ(e.completion_code, 0);
  e = ended([&] { platform_->PROCESS_STOP_(nullptr, {}, {}, 1); });
  EXPECT_EQ(e.completion_code, 1);

  ::testing::internal::CaptureStderr();
  // An abend writes exactly this line to stderr before ending.
  e = ended([&] { platform_->ABEND(nullptr, {}, nullptr, {}); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "KEYMEND: process abended\n");
  EXPECT_EQ(e.how, How::kAbend);
  EXPECT_EQ(ExitStatusFor(e), kAbendExitStatus);

  // Only the calling process can be stopped: naming another one is an
  // abend, never a silent success.
  const int16_t other[4] = {1, 2, 3, 4};
  ::testing::internal::CaptureStderr();
  // A handle that names another process turns STOP into an abend; PROCESS_STOP_ below does the
  // same.
  e = ended([&] { platform_->STOP(other, {}, nullptr, {}); });
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("KEYMEND: process abended"),
            std::string::npos);
  EXPECT_EQ(e.how, How::kAbend);
  ::testing::internal::CaptureStderr();
  e = ended([&] { platform_->PROCESS_STOP_(other, {}, {}, {}); });
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(e.how, How::kAbend);
}

// Codes 0 to 255 pass through unchanged; 256 and -1 map to kCompletionOutOfRangeExitStatus, and
// any abend maps to kAbendExitStatus whatever its code.
TEST(ExitStatusTest, CompletionCodes) {
  using How = sys::ProcessEnded::How;
  struct Case {
    sys::ProcessEnded ended;
    int status;
  } cases[] = {
      {{How::kStop, 0}, 0},
      {{How::kProcessStop, 1}, 1},
      {{How::kProcessStop, 2}, 2},
      {{How::kStop, 255}, 255},
      {{How::kStop, 256}, kCompletionOutOfRangeExitStatus},
      {{How::kStop, -1}, kCompletionOutOfRangeExitStatus},
      {{How::kAbend, sys::kCompletionAbend}, kAbendExitStatus},
      {{How::kAbend, 0}, kAbendExitStatus},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExitStatusFor(c.ended), c.status) << c.ended.completion_code;
  }
}

TEST_F(PlatformTest, SystemInformationFromTheNodeSettings) {
  char name[10];
  int16_t length = 0;
  EXPECT_EQ(platform_->NODENUMBER_TO_NODENAME_({}, name, 10, &length), 0);
  // Only `length` bytes of `name` are filled, so the string is built from that count.
  EXPECT_EQ(std::string(name, static_cast<size_t>(length)), "\\TEST");
  const int16_t attributes[] = {sys::kAttributeOsVersion, sys::kAttributeOsUpdate};
  int16_t values[2] = {};
  EXPECT_EQ(platform_->PROCESSOR_GETINFOLIST_(nullptr, {}, {}, attributes, 2, values, 2, &length,
                                              nullptr),
            0);
  // The same packed value that the fixture stored in node_settings.
  EXPECT_EQ(values[0], (('J' + 10) << 8) | 6);
  EXPECT_EQ(values[1], 15);
  char digits[8];
  // The number 6 in base 10 with width 2 comes out as "06", and the call returns 2, the number of
  // characters written.
  EXPECT_EQ(platform_->DNUMOUT(digits, 6, 10, 2, {}), 2);
  EXPECT_EQ(std::string(digits, 2), "06");
}

TEST_F(PlatformTest, NamesSearchAndLabelsReachTheNode) {
  char full[40];
  int16_t length = 0;
  // "keyed" in lower case resolves to the upper-case full name through the \TEST, $DATA and USER
  // defaults.
  EXPECT_EQ(platform_->FILENAME_RESOLVE_("keyed", 5, full, 40, &length, {}, nullptr, {}, nullptr,
                                         {}, nullptr, {}),
            0);
  EXPECT_EQ(std::string(full, static_cast<size_t>(length)), "$DATA.USER.KEYED");

  int16_t id = 0;
  // FINDNEXT returns names until it gives nonzero; the search is then closed with FINDFINISH, and
  // names arrive sorted.
  ASSERT_EQ(platform_->FILENAME_FINDSTART_(&id, "*", 1, {}, {}, {}, {}, nullptr, {}), 0);
  std::vector<std::string> names;
  char name[40];
  while (platform_->FILENAME_FINDNEXT_(id, name, 40, &length, nullptr, {}) == 0) {
    names.emplace_back(name, static_cast<size_t>(length));
  }
  EXPECT_EQ(platform_->FILENAME_FINDFINISH_(id), 0);
  EXPECT_EQ(names,
            (std::vector<std::string>{"$DATA.USER.KEYED", "$DATA.USER.LOG", "$DATA.USER.SECURED"}));

  int16_t typeinfo[5] = {};
  EXPECT_EQ(platform_->FILE_GETINFOBYNAME_("LOG", 3, typeinfo, nullptr, {}, {}), 0);
  // Entry 3 holds 2, the type LOG was created with in the fixture.
  EXPECT_EQ(typeinfo[0], sys::kDeviceTypeDisk);
  EXPECT_EQ(typeinfo[3], 2);
}

}  // namespace
}  // namespace nsk
