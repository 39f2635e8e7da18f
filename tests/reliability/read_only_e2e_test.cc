// A catalog this process may only read: every reading command works as it
// does on a writable node, every write fails with 48 in one line, and
// nothing in the node directory changes.
//
// Tests run as root, and root writes any file whatever its mode. So the
// node directory is made read-only the way that stops root too: each
// command runs in a private mount namespace (inside a user namespace, so
// that any user may make one) where the directory is bound over itself
// read-only.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/node_test.h"

namespace keymend {
namespace {

using ::keymend::testing::CommandResult;
using ::keymend::testing::kNskfile;
using ::keymend::testing::kSqlite;
using ::keymend::testing::NodeTest;
using ::keymend::testing::ReportLine;
using ::keymend::testing::RunCommand;

const char kUnshare[] = "/usr/bin/unshare";
// $1 the node directory, then the command. 125: the mount was refused.
const char kReadOnlyScript[] =
    "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" \"$1\" || exit 125\n"
    "shift\n"
    "exec \"$@\"\n";

class ReadOnlyE2eTest : public NodeTest {
 protected:
  ReadOnlyE2eTest() {
    Nsk({"init"});
    Nsk({"create", "$DATA.SALES.H1", "--altfile", "$OLD.SALES.ALTA", "--altfile",
         "$OLD.SALES.ALTB"});
    Nsk({"create", "$DATA.SALES.H2", "--altfile", "$OLD.SALES.ALTC"});
    Nsk({"create", "$DATA.SALES.ALTC"});
    Nsk({"create", "$DATA.SALES.LOG", "--type", "2"});
    EXPECT_EQ(Keymend({"$DATA.SALES.H2,$DATA.SALES"}).exit_status,
              0);  // the newest run of the journal
  }

  void SetUp() override {
    const CommandResult probe =
        ReadOnly({"/bin/sh", "-c", "! touch \"$0/probe\" 2>/dev/null", node_});
    if (probe.exit_status != 0) {
      GTEST_SKIP() << "no read-only mount for the node: " << kUnshare
                   << " --map-root-user --mount with a read-only bind mount is not available here"
                   << " (exit " << probe.exit_status << ": " << probe.err << ")";
    }
  }

  // Runs `argv` with the node directory mounted read-only.
  CommandResult ReadOnly(const std::vector<std::string>& argv) {
    std::vector<std::string> wrapped = {kUnshare, "--map-root-user", "--mount", "/bin/sh",
                                        "-c",     kReadOnlyScript,   "sh",      node_};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return RunCommand(wrapped, env_, dir_.path());
  }
  CommandResult ReadOnlyNsk(std::vector<std::string> args) {
    args.insert(args.begin(), kNskfile);
    return ReadOnly(args);
  }
  CommandResult ReadOnlyKeymend(std::vector<std::string> args) {
    args.insert(args.begin(), ::keymend::testing::kKeymend);
    return ReadOnly(args);
  }

  // The one line every refused nskfile write prints.
  std::string Refusal(const std::string& command) const {
    return "nskfile " + command + ": catalog " + node_ +
           "/catalog.db is read-only for this process (Read-only file system): nothing in it can "
           "be changed (error 48)\n";
  }
};

// What each reading command prints, read-only, must be what it prints on the
// writable node.
const std::vector<std::vector<std::string>> kReads = {
    {"info", "$*.*.*", "--detail"},
    {"info", "$DATA.SALES.*", "--json"},
    {"info", "$OLD.SALES.ALTA", "--referrers"},
    {"check", "$DATA.*.*"},
    {"check", "$DATA.*.*", "--json"},
    {"history"},
    {"history", "--run", "last"},
    {"history", "$DATA.SALES.H2", "--json"},
    {"undo", "last", "--listonly"},
    {"volume", "list"},
    {"print", "$DATA.SALES.LOG"},
};

TEST_F(ReadOnlyE2eTest, ReadingWorksAsOnAWritableNode) {
  std::vector<CommandResult> writable;
  for (const auto& args : kReads) writable.push_back(Nsk(args, false));
  const CommandResult listonly = Keymend({"$DATA.SALES.*,$NEW.SALES,LISTONLY"});
  const auto before = Snapshot();

  for (size_t i = 0; i < kReads.size(); ++i) {
    SCOPED_TRACE("nskfile " + kReads[i][0] + " " + (kReads[i].size() > 1 ? kReads[i][1] : ""));
    const CommandResult r = ReadOnlyNsk(kReads[i]);
    EXPECT_EQ(r.exit_status, writable[i].exit_status) << r.err;
    EXPECT_EQ(r.out, writable[i].out);
    EXPECT_EQ(r.err, writable[i].err);
  }
  // The dry run reads everything and foresees what the real run would say
  // here: every head file that would change cannot be written (48).
  EXPECT_NE(listonly.out.find("to be modified"), std::string::npos) << listonly.out;
  const CommandResult r = ReadOnlyKeymend({"$DATA.SALES.*,$NEW.SALES,LISTONLY"});
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(r.err, "");
  const CommandResult real = ReadOnlyKeymend({"$DATA.SALES.*,$NEW.SALES"});
  EXPECT_EQ(r.out, real.out);
  EXPECT_NE(r.out.find(" in error: 48"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("to be modified"), std::string::npos) << r.out;
  EXPECT_EQ(Snapshot(), before) << "the node directory changed";
}

TEST_F(ReadOnlyE2eTest, EveryWriteFailsWith48InOneLine) {
  const std::vector<std::vector<std::string>> writes = {
      {"alter", "$DATA.SALES.H1", "--altfile", "0:$NEW.SALES.ALTA"},
      {"create", "$DATA.SALES.NEW"},
      {"dup", "$DATA.SALES.H1", "$DATA.SALES.COPY"},
      {"purge", "$DATA.SALES.H*"},
      {"volume", "add", "$NEW"},
      {"history", "--forget-before", "2999-01-01"},
      {"undo", "last"},
  };
  const auto before = Snapshot();
  for (const auto& args : writes) {
    SCOPED_TRACE("nskfile " + args[0] + " " + args[1]);
    const CommandResult r = ReadOnlyNsk(args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Refusal(args[0]));
  }

  // keymend reports the label write's error for each head file.
  const CommandResult run = ReadOnlyKeymend({"$DATA.SALES.H*,$NEW.SALES"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Report(run), (std::vector<std::string>{ReportLine("$DATA.SALES.H1", " in error: 48"),
                                                   ReportLine("$DATA.SALES.H2", " in error: 48")}))
      << run.out;
  // An OUT file in the catalog cannot be opened for writing.
  const CommandResult out =
      ReadOnlyKeymend({"/OUT", "$DATA.SALES.LOG/", "$DATA.SALES.*,$NEW.SALES,LISTONLY"});
  EXPECT_EQ(out.err,
            "keymend: OUT file $DATA.SALES.LOG cannot be opened (error 48): the report goes "
            "nowhere\n");
  EXPECT_EQ(Snapshot(), before) << "the node directory changed";

  // The same node, writable again, takes every write.
  EXPECT_EQ(Keymend({"$DATA.SALES.H*,$NEW.SALES"}).exit_status, 0);
}

TEST_F(ReadOnlyE2eTest, AVersionOneCatalogIsReadAsItIs) {
  const char kBackToVersionOne[] =
      "DROP TABLE altrefs; DROP TABLE journal; DROP TABLE runs; PRAGMA user_version = 1;";
  Sql(kBackToVersionOne);
  const CommandResult info = Nsk({"info", "$*.*.*", "--detail"});
  // That read brought it forward; make it version 1 again.
  ASSERT_EQ(Sql("PRAGMA user_version;"), "4\n");
  Sql(kBackToVersionOne);
  const auto before = Snapshot();

  const CommandResult r = ReadOnlyNsk({"info", "$*.*.*", "--detail"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, info.out);
  const CommandResult history = ReadOnlyNsk({"history"});
  EXPECT_EQ(history.exit_status, 0) << history.err;
  // Read through and reported (the head files it would change: 48).
  const CommandResult listonly = ReadOnlyKeymend({"$DATA.SALES.*,$NEW.SALES,LISTONLY"});
  EXPECT_EQ(listonly.exit_status, 1) << listonly.err;
  EXPECT_EQ(listonly.err, "");
  EXPECT_EQ(Snapshot(), before) << "the node directory changed";
  EXPECT_EQ(Sql("PRAGMA user_version;"), "1\n");
}

// A catalog of version 2 that this process may only read keeps its runs, read
// as they are: each without a life, so "unknown", and each over.
TEST_F(ReadOnlyE2eTest, AVersionTwoCatalogIsReadAsItIs) {
  const char kBackToVersionTwo[] =
      "DROP TABLE altrefs; "
      "ALTER TABLE runs DROP COLUMN command_line; ALTER TABLE runs DROP COLUMN pid; "
      "ALTER TABLE runs DROP COLUMN pid_started; ALTER TABLE runs DROP COLUMN boot_id; "
      "ALTER TABLE runs DROP COLUMN ended; ALTER TABLE runs DROP COLUMN outcome; "
      "ALTER TABLE runs DROP COLUMN exit_status; ALTER TABLE runs DROP COLUMN undoes; "
      "ALTER TABLE journal DROP COLUMN kind; PRAGMA user_version = 2;";
  Sql(kBackToVersionTwo);
  const std::string changes = Nsk({"history", "--run", "last"}).out;
  ASSERT_EQ(Sql("PRAGMA user_version;"), "4\n");
  Sql(kBackToVersionTwo);
  const auto before = Snapshot();

  const CommandResult history = ReadOnlyNsk({"history", "--json"});
  EXPECT_EQ(history.exit_status, 0) << history.err;
  EXPECT_NE(history.out.find("\"program\":\"keymend\",\"files\":1,\"state\":\"unknown\"}"),
            std::string::npos)
      << history.out;
  EXPECT_EQ(ReadOnlyNsk({"history", "--run", "last"}).out, changes);
  const CommandResult undo = ReadOnlyNsk({"undo", "last", "--listonly"});
  EXPECT_EQ(undo.exit_status, 0) << undo.err;
  EXPECT_NE(undo.out.find(": 1 file to be restored\n"), std::string::npos) << undo.out;
  const CommandResult forget =
      ReadOnlyNsk({"history", "--forget-before", "9999-12-31", "--listonly"});
  EXPECT_EQ(forget.exit_status, 0) << forget.err;
  EXPECT_EQ(Snapshot(), before) << "the node directory changed";
  EXPECT_EQ(Sql("PRAGMA user_version;"), "2\n");
}

// A catalog of version 3 that this process may only read has no index of
// who names a file: info --referrers reads every label instead, and answers
// as the index does.
TEST_F(ReadOnlyE2eTest, AVersionThreeCatalogIsReadAsItIs) {
  const char kBackToVersionThree[] = "DROP TABLE altrefs; PRAGMA user_version = 3;";
  const std::vector<std::vector<std::string>> reads = {
      {"info", "$OLD.SALES.ALTA", "--referrers"},
      {"info", "$DATA.SALES.ALTC", "--referrers", "--json"},
      {"info", "$OLD.SALES.NONE", "--referrers"},
      {"history", "--json"},
  };
  std::vector<CommandResult> writable;
  for (const auto& args : reads) writable.push_back(Nsk(args));
  EXPECT_EQ(writable[0].out, "$DATA.SALES.H1 (0)\n");
  EXPECT_NE(writable[1].out, "");
  Sql(kBackToVersionThree);
  const auto before = Snapshot();

  for (size_t i = 0; i < reads.size(); ++i) {
    SCOPED_TRACE(reads[i][0] + " " + reads[i][1]);
    const CommandResult r = ReadOnlyNsk(reads[i]);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, writable[i].out);
  }
  EXPECT_EQ(Snapshot(), before) << "the node directory changed";
  EXPECT_EQ(Sql("PRAGMA user_version;"), "3\n");
  // Writable again, it is brought forward, the index filled from the labels.
  EXPECT_EQ(Nsk(reads[0]).out, writable[0].out);
  EXPECT_EQ(Sql("PRAGMA user_version;"), "4\n");
}

// Without a read-only mount: a user who owns the catalog but took away its
// write permission. A read-only connection would make the -wal and -shm
// files with the catalog's mode and leave them behind, read-only, in the
// owner's way: nothing may be left beside the catalog.
TEST_F(ReadOnlyE2eTest, AUserWithoutWritePermissionReadsAndLeavesNothingBehind) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a command as another user";
  const CommandResult writable = Nsk({"info", "$*.*.*", "--detail"});
  const std::string catalog = node_ + "/catalog.db";
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(chown(node_.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown(catalog.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(catalog.c_str(), 0400), 0);
  const auto before = Snapshot();
  auto as_nobody = [&](std::vector<std::string> args) {
    args.insert(args.begin(),
                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", kNskfile});
    return RunCommand(args, env_, dir_.path());
  };
  const CommandResult r = as_nobody({"info", "$*.*.*", "--detail"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, writable.out);
  const CommandResult purge = as_nobody({"purge", "$DATA.SALES.H*"});
  EXPECT_EQ(purge.exit_status, 1);
  EXPECT_EQ(purge.err, "nskfile purge: catalog " + catalog +
                           " is read-only for this process (Permission denied): nothing in it can "
                           "be changed (error 48)\n");
  EXPECT_EQ(Snapshot(), before) << "files made or changed in the node directory";
}

// While another process holds the catalog open, the latest changes are in
// its -wal file and not yet in catalog.db: a reader must see them.
TEST_F(ReadOnlyE2eTest, AReaderSeesChangesStillInTheWal) {
  int to_writer[2];
  int from_writer[2];
  ASSERT_EQ(pipe(to_writer), 0);
  ASSERT_EQ(pipe(from_writer), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_writer[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_writer[1], 1);
  posix_spawn_file_actions_addclose(&actions, to_writer[1]);
  posix_spawn_file_actions_addclose(&actions, from_writer[0]);
  const std::string catalog = node_ + "/catalog.db";
  std::vector<std::string> args = {kSqlite, catalog};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t writer = 0;
  ASSERT_EQ(posix_spawn(&writer, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(to_writer[0]);
  close(from_writer[1]);
  // The shell answers the SELECT only after the UPDATE before it has
  // committed: a -wal file that merely exists may hold no commit yet.
  const std::string update =
      "UPDATE files SET file_code = 77 WHERE fileid = 'H1';\nSELECT 'committed';\n";
  ASSERT_EQ(write(to_writer[1], update.data(), update.size()), static_cast<ssize_t>(update.size()));
  std::string answer;
  char buffer[64];
  while (answer.find("committed") == std::string::npos) {
    pollfd ready{from_writer[0], POLLIN, 0};
    if (poll(&ready, 1, 5000) <= 0) break;
    const ssize_t n = read(from_writer[0], buffer, sizeof buffer);
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  close(from_writer[0]);
  ASSERT_NE(answer.find("committed"), std::string::npos) << "the writer never committed";
  struct stat st {};
  ASSERT_EQ(stat((catalog + "-wal").c_str(), &st), 0);
  ASSERT_GT(st.st_size, 0) << "the change is not in the -wal file";

  const CommandResult r = ReadOnlyNsk({"info", "$DATA.SALES.H1", "--detail"});
  close(to_writer[1]);
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("code 77"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace keymend
