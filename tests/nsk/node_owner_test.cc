/*
 * Tests CheckNodeOwner against a table of node layouts that are built for real on disk.
 * NodeOwnerTest::Make turns each Layout row into a directory with files, using mkdir, open,
 * symlink, chown and chmod in a fresh temporary directory. The check then runs as the row's runner
 * with the row's access, and its answer is compared with the row's fault part and words. SetUp
 * skips unless the process is root, since only root can give files to another uid. It also
 * requires kOther to have no passwd entry, so the expected messages can name that user by number.
 * A second test shows that a missing directory, or a plain file in its place, is accepted.
 */
#include "nsk/store/node_owner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>

#include "tests/support/run_command.h"

namespace nsk {
namespace {

// The superuser's uid, used both as an owner and as a runner.
constexpr uid_t kRoot = 0;
constexpr uid_t kOther = 12345;  // a uid without a name
// Marks a part in `owners` that Make must not create; it is an int, so it sits in the same array
// as the uids.
constexpr int kAbsent = -1;

// Indexes owners, modes and kSuffix in this order; Make loops kDir to kShm, so the directory
// exists before the files made inside it. kNone means no link, or no fault.
enum Part { kDir, kCatalog, kWal, kShm, kNone };
// Appended to the node path; kDir's empty suffix names the directory itself, e.g. "/tmp/d/node"
// becomes "/tmp/d/node/catalog.db-wal" for kWal.
const char* const kSuffix[] = {"", "/catalog.db", "/catalog.db-wal", "/catalog.db-shm"};

// A node directory laid out as a row says: each part's owner (kAbsent: no
// such file), its mode, and at most one part a symbolic link to a real one.
struct Layout {
  // Shown by SCOPED_TRACE, so a failing expectation names its row.
  const char* name;
  // Passed to CheckNodeOwner as the uid that runs the check; it is not the uid of the test
  // process.
  uid_t runner = kRoot;
  NodeAccess access = NodeAccess::kOpen;
  // By default root owns the directory and catalog, and there is no -wal or -shm file.
  std::array<int, 4> owners = {kRoot, kRoot, kAbsent, kAbsent};
  // Applied by chmod after creation, so the process umask cannot change them; the entries for
  // absent parts are never used.
  std::array<mode_t, 4> modes = {0700, 0600, 0600, 0600};
  // The part that Make creates at where/real, with a symbolic link in its usual place; a single
  // Part field allows at most one link per row.
  Part link = kNone;
  Part fault = kNone;      // the part the answer names; kNone: accepted
  // Matched as a substring with find, so a row need only hold a telling fragment of the message.
  const char* words = "";  // what the answer says of it
};

// Every part owned by kOther, so rows that use this also get -wal and -shm files.
constexpr std::array<int, 4> kAllHis = {kOther, kOther, kOther, kOther};

// Rows are grouped by outcome. The row "a foreign owner is named before a bad mode" expects only
// the owner complaint, even though its catalog is also mode 0666.
const Layout kLayouts[] = {
    // Accepted.
    {.name = "root's node"},
    {.name = "root's node, open", .owners = {kRoot, kRoot, kRoot, kRoot}},
    {.name = "his own node", .runner = kOther, .owners = kAllHis},
    {.name = "root opens a node wholly his", .owners = kAllHis},
    {.name = "root opens his directory without a catalog",
     .owners = {kOther, kAbsent, kAbsent, kAbsent}},
    {.name = "root creates in its own directory",
     .access = NodeAccess::kCreate,
     .owners = {kRoot, kAbsent, kAbsent, kAbsent}},
    {.name = "he creates in his own directory",
     .runner = kOther,
     .access = NodeAccess::kCreate,
     .owners = {kOther, kAbsent, kAbsent, kAbsent}},
    {.name = "readable by all",
     .owners = {kRoot, kRoot, kRoot, kRoot},
     .modes = {0755, 0644, 0644, 0644}},

    // One user, the one who runs this.
    {.name = "he opens root's node",
     .runner = kOther,
     .fault = kDir,
     .words = " belongs to user root, not to user 12345, who runs this: a node's files must all "
              "belong to the one who opens it; chown 12345 "},
    {.name = "his directory, root's catalog, as he",
     .runner = kOther,
     .owners = {kOther, kRoot, kAbsent, kAbsent},
     .fault = kCatalog,
     .words = "; chown 12345 "},
    {.name = "his -wal in his directory beside root's catalog",
     .owners = {kOther, kRoot, kOther, kAbsent},
     .fault = kDir,
     .words = " belongs to user 12345, not to user root, who owns "},
    {.name = "his -wal beside root's catalog",
     .owners = {kRoot, kRoot, kOther, kAbsent},
     .fault = kWal,
     .words = ": SQLite would read it into the catalog; remove it (rm "},
    {.name = "his -shm beside root's catalog",
     .owners = {kRoot, kRoot, kRoot, kOther},
     .fault = kShm,
     .words = "; remove it (rm "},
    {.name = "his catalog in root's directory",
     .owners = {kRoot, kOther, kAbsent, kAbsent},
     .fault = kDir,
     .words = ": a node's files must all be one user's; chown 12345 "},
    {.name = "root creates in his directory",
     .access = NodeAccess::kCreate,
     .owners = {kOther, kAbsent, kAbsent, kAbsent},
     .fault = kDir,
     .words = " not to user root, who runs this: a node's files must all belong to the one who "
              "opens it; chown root "},
    {.name = "a foreign owner is named before a bad mode",
     .owners = {kOther, kRoot, kAbsent, kAbsent},
     .modes = {0700, 0666, 0600, 0600},
     .fault = kDir,
     .words = "; chown root "},

    // Writable by group or others, whoever runs this.
    {.name = "directory writable by its group",
     .owners = {kRoot, kRoot, kRoot, kRoot},
     .modes = {0770, 0600, 0600, 0600},
     .fault = kDir,
     .words = " is writable by its group, so more than its owner could change the node: chmod "
              "go-w "},
    {.name = "directory writable by others",
     .runner = kOther,
     .owners = {kOther, kOther, kAbsent, kAbsent},
     .modes = {0707, 0600, 0600, 0600},
     .fault = kDir,
     .words = " is writable by others, "},
    {.name = "sticky directory open to all",
     .access = NodeAccess::kCreate,
     .owners = {kRoot, kAbsent, kAbsent, kAbsent},
     .modes = {01777, 0600, 0600, 0600},
     .fault = kDir,
     .words = " is writable by its group and others, "},
    {.name = "catalog writable by its group",
     .modes = {0700, 0620, 0600, 0600},
     .fault = kCatalog,
     .words = ": chmod go-w "},
    {.name = "-wal writable by others",
     .owners = {kRoot, kRoot, kRoot, kRoot},
     .modes = {0700, 0600, 0602, 0600},
     .fault = kWal,
     .words = ": chmod go-w "},
    {.name = "-shm writable by all",
     .runner = kOther,
     .owners = kAllHis,
     .modes = {0700, 0600, 0600, 0666},
     .fault = kShm,
     .words = ": chmod go-w "},

    // Symbolic links, even to sound files of the runner.
    {.name = "the directory a link",
     .link = kDir,
     .fault = kDir,
     .words = " is a symbolic link, whose owner and mode say nothing of what it points to: set "
              "NSK_ROOT to the directory itself"},
    {.name = "the catalog a link",
     .link = kCatalog,
     .fault = kCatalog,
     .words = " is a symbolic link, whose owner and mode say nothing of what it points to: put "
              "the file itself in its place"},
    {.name = "the -wal a link",
     .runner = kOther,
     .owners = {kOther, kOther, kOther, kAbsent},
     .link = kWal,
     .fault = kWal,
     .words = " is a symbolic link"},
};

// Each TEST_F gets a new fixture, but SetUp's two checks concern the host and stay the same for
// every row.
class NodeOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp skips the test body, so a non-root run reports a skip, not failures.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    // If uid 12345 had a name, messages would say that name and the "chown 12345" fragments would
    // no longer match.
    ASSERT_EQ(getpwuid(kOther), nullptr) << "uid " << kOther << " has a name here; the lines "
                                         << "expected name him by number";
  }

  // Lays out `row` in a fresh directory; returns the node directory.
  std::string Make(const Layout& row, const std::string& where) {
    // The node is always where/node, so a linked part's target, where/real, lies outside the node.
    const std::string node = where + "/node";
    // The directory is never skipped, whatever its owner entry, because the files below are
    // created inside it.
    for (int part = kDir; part <= kShm; ++part) {
      const bool dir = part == kDir;
      const std::string path = node + kSuffix[part];
      if (part != kDir && row.owners[part] == kAbsent) continue;
      // For the linked part, the real object is made at where/real and gets the row's owner and
      // mode; only the link sits at the usual path.
      const std::string made = row.link == part ? where + "/real" : path;  // a link's target
      if (dir) {
        // Created as 0700 and given the row's mode by the chmod below; EXPECT, not ASSERT, lets
        // the other parts still be laid out after a failure.
        EXPECT_EQ(mkdir(made.c_str(), 0700), 0) << made;
      } else {
        // O_EXCL makes creation fail if the path already exists, so a file cannot be silently
        // reused.
        const int fd = open(made.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        EXPECT_GE(fd, 0) << made;
        close(fd);
      }
      if (row.link == part) {
        // The link points at the absolute target path, so it resolves from any working directory.
        EXPECT_EQ(symlink(made.c_str(), path.c_str()), 0) << path;
      }
      // The group is set to the same number as the owner; chown and chmod act on `made`, so a
      // link's target carries the row's owner and mode.
      EXPECT_EQ(chown(made.c_str(), row.owners[part], row.owners[part]), 0) << made;
      // Done last, so the mode on disk is exactly the row's, including the sticky bit in 01777.
      EXPECT_EQ(chmod(made.c_str(), row.modes[part]), 0) << made;
    }
    return node;
  }
};

// One test walks every row, each in its own temporary directory, so earlier rows leave nothing
// behind for later ones.
TEST_F(NodeOwnerTest, OneUserTheRunnerNothingWritableByOthersNoLinks) {
  for (const Layout& row : kLayouts) {
    SCOPED_TRACE(row.name);
    keymend::testing::ScopedTempDir dir;
    const std::string node = Make(row, dir.path());
    const Error e = CheckNodeOwner(node, row.runner, row.access);
    // An accepted row must yield ok(); the message is printed only to explain a failure.
    if (row.fault == kNone) {
      EXPECT_TRUE(e.ok()) << e.message;
      continue;
    }
    EXPECT_EQ(e.code, err::kSecurity);
    // Example: fault kWal with node "/tmp/d/node" gives "node file /tmp/d/node/catalog.db-wal"; a
    // fault on kDir gives "node directory /tmp/d/node".
    const std::string named = std::string(row.fault == kDir ? "node directory " : "node file ") +
                              node + kSuffix[row.fault];
    // rfind with position 0 returns 0 only when the message begins with the named path followed by
    // a space.
    EXPECT_EQ(e.message.rfind(named + " ", 0), 0u) << e.message;
    EXPECT_NE(e.message.find(row.words), std::string::npos) << e.message;
    // The last 11 characters are a space followed by the 10 characters "(error 48)".
    EXPECT_EQ(e.message.substr(e.message.size() - 11), " (error 48)") << e.message;
    // The whole answer must fit on one line.
    EXPECT_EQ(e.message.find('\n'), std::string::npos) << e.message;
  }
}

// With no node directory there is nothing to judge, so even kOther opening with kOpen is accepted.
TEST_F(NodeOwnerTest, NoDirectoryIsNoNodeToJudge) {
  keymend::testing::ScopedTempDir dir;
  // Both a missing directory and a path below a missing directory are accepted.
  for (const std::string& missing : {dir.path() + "/none", dir.path() + "/none/deeper"}) {
    EXPECT_TRUE(CheckNodeOwner(missing, kOther, NodeAccess::kOpen).ok()) << missing;
  }
  // A file where the directory should be: the catalog is missing, not refused.
  const std::string file = dir.path() + "/file";
  // Creates an empty file; its descriptor is closed at once.
  close(open(file.c_str(), O_CREAT | O_WRONLY, 0600));
  // Accepted: as the comment above says, the catalog is then reported missing rather than refused.
  EXPECT_TRUE(CheckNodeOwner(file, kRoot, NodeAccess::kOpen).ok());
}

}  // namespace
}  // namespace nsk
