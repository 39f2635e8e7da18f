// A node belongs to its owner: keymend and every nskfile command refuse a
// node whose directory or files another user owns or may write, in one
// line and before SQLite reads a byte of it; and the node directory is
// the one NSK_ROOT names, whatever its name looks like.
//
// The other user is a uid without a name (kOther); commands run as him
// through setpriv, so these tests need root.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "nsk/process/exit_status.h"
#include "tests/support/node_test.h"

namespace keymend {
namespace {

using ::keymend::testing::CommandResult;
using ::keymend::testing::kKeymend;
using ::keymend::testing::kNskfile;
using ::keymend::testing::kSqlite;
using ::keymend::testing::NodeTest;
using ::keymend::testing::ReadWholeFile;
using ::keymend::testing::RunCommand;

constexpr uid_t kOther = 12345;
const char kSetpriv[] = "/usr/bin/setpriv";

class NodeOwnerE2eTest : public NodeTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(getpwuid(kOther), nullptr) << "uid " << kOther << " has a name here; the lines "
                                         << "expected name him by number";
    // The other user must reach his home under the temporary directory.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    home_ = dir_.path() + "/home";
    ASSERT_EQ(mkdir(home_.c_str(), 0700), 0);
    ASSERT_EQ(chown(home_.c_str(), kOther, kOther), 0);
  }

  // `argv` run as the other user, with `env` instead of the node's.
  CommandResult AsOther(std::vector<std::string> argv,
                        const std::map<std::string, std::string>& env) {
    const std::string id = std::to_string(kOther);
    argv.insert(argv.begin(), {kSetpriv, "--reuid=" + id, "--regid=" + id, "--clear-groups"});
    return RunCommand(argv, env, dir_.path());
  }
  std::map<std::string, std::string> EnvAt(const std::string& root) const {
    std::map<std::string, std::string> env = env_;
    env["NSK_ROOT"] = root;
    return env;
  }

  // What root's nskfile info and keymend say about the node: each must be
  // refused with `line`, nskfile with exit 1 and keymend never started.
  void ExpectRefused(const std::string& line) {
    const CommandResult info = Nsk({"info", "$*.*.*"}, false);
    EXPECT_EQ(info.exit_status, 1);
    EXPECT_EQ(info.out, "");
    EXPECT_EQ(info.err, "nskfile info: " + line + "\n");
    const CommandResult run = Keymend({"$DATA.*.*,$NEW.SALES"});
    EXPECT_EQ(run.exit_status, nsk::kNeverStartedExitStatus);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "keymend: " + line + "\n");
  }

  std::string catalog() const { return node_ + "/catalog.db"; }

  std::string home_;  // the other user's, 0700
};

// The attack: a directory of another user, who builds a -wal from a
// catalog of his own and plants it beside root's 0600 catalog.db. SQLite
// would read his pages as the catalog's and checkpoint them into it.
TEST_F(NodeOwnerE2eTest, AWalPlantedByAnotherUserIsRefusedAndTheCatalogKeepsItsBytes) {
  Nsk({"init"});
  Nsk({"create", "$DATA.SALES.H", "--altfile", "$OLD.SALES.ALTA"});
  const std::string evil = home_ + "/evil";
  ASSERT_EQ(AsOther({kNskfile, "init"}, EnvAt(evil)).exit_status, 0);
  ASSERT_EQ(
      AsOther({kNskfile, "create", "$DATA.SALES.H", "--altfile", "$EVIL.SALES.ALTA"}, EnvAt(evil))
          .exit_status,
      0);
  // Every page of his catalog into its -wal, copied while the connection
  // that wrote it still holds it.
  const CommandResult wal =
      AsOther({kSqlite, evil + "/catalog.db", "PRAGMA wal_autocheckpoint = 0", "VACUUM",
               ".shell cp " + evil + "/catalog.db-wal " + home_ + "/planted-wal"},
              {});
  ASSERT_EQ(wal.exit_status, 0) << wal.err;
  ASSERT_GT(ReadWholeFile(home_ + "/planted-wal").size(), 4096u);
  // The directory is his; root's catalog.db in it is root's, 0600.
  ASSERT_EQ(chown(node_.c_str(), kOther, kOther), 0);
  const CommandResult plant = AsOther({"/bin/cp", home_ + "/planted-wal", catalog() + "-wal"}, {});
  ASSERT_EQ(plant.exit_status, 0) << plant.err;
  const auto before = Snapshot();

  ExpectRefused("node directory " + node_ + " belongs to user " + std::to_string(kOther) +
                ", not to user root, who owns " + catalog() +
                ": a node's files must all be one user's; chown root " + node_ + " (error 48)");
  EXPECT_TRUE(Snapshot() == before) << "the node directory changed";

  // Given back to root, the directory is accepted; the -wal is not.
  ASSERT_EQ(chown(node_.c_str(), 0, 0), 0);
  ExpectRefused("node file " + catalog() + "-wal belongs to user " + std::to_string(kOther) +
                ", not to user root, who owns " + catalog() +
                ": SQLite would read it into the catalog; remove it (rm " + catalog() +
                "-wal), or chown root " + catalog() + "-wal if it is root's own (error 48)");
  EXPECT_TRUE(Snapshot() == before) << "the node directory changed";

  // Removed, the node is root's own again, its label as root wrote it.
  std::filesystem::remove(catalog() + "-wal");
  const CommandResult info = Nsk({"info", "$DATA.SALES.H", "--detail"});
  EXPECT_NE(info.out.find("$OLD.SALES.ALTA"), std::string::npos) << info.out;
  EXPECT_EQ(info.out.find("$EVIL"), std::string::npos) << info.out;
}

// Writable by group or others: refused for root too, whoever the owner.
TEST_F(NodeOwnerE2eTest, AGroupOrOtherWritableDirectoryOrCatalogIsRefusedForRootToo) {
  Nsk({"init"});
  Nsk({"create", "$DATA.SALES.H", "--altfile", "$OLD.SALES.ALTA"});
  const struct {
    std::string path;
    const char* kind;
    mode_t mode;
    mode_t sound;
    const char* by;
  } cases[] = {
      {node_, "directory", 0770, 0700, "its group"},
      {node_, "directory", 0703, 0700, "others"},
      {node_, "directory", 01777, 0700, "its group and others"},
      {catalog(), "file", 0660, 0600, "its group"},
      {catalog(), "file", 0602, 0600, "others"},
  };
  const auto before = Snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.mode));
    ASSERT_EQ(chmod(c.path.c_str(), c.mode), 0);
    ExpectRefused(std::string("node ") + c.kind + " " + c.path + " is writable by " + c.by +
                  ", so more than its owner could change the node: chmod go-w " + c.path +
                  " (error 48)");
    EXPECT_TRUE(Snapshot() == before) << "the node directory changed";
    ASSERT_EQ(chmod(c.path.c_str(), c.sound), 0);
  }
  Nsk({"info", "$*.*.*"});
}

TEST_F(NodeOwnerE2eTest, ASymbolicLinkForTheDirectoryOrTheCatalogIsRefused) {
  Nsk({"init"});
  const std::string bytes = ReadWholeFile(catalog());
  const std::string real = dir_.path() + "/real.db";
  std::filesystem::rename(catalog(), real);
  std::filesystem::create_symlink(real, catalog());
  ExpectRefused("node file " + catalog() +
                " is a symbolic link, whose owner and mode say nothing of what it points to: put "
                "the file itself in its place (error 48)");
  EXPECT_EQ(ReadWholeFile(real), bytes);

  std::filesystem::remove(catalog());
  std::filesystem::rename(real, catalog());
  const std::string link = dir_.path() + "/link";
  std::filesystem::create_directory_symlink(node_, link);
  env_["NSK_ROOT"] = link;
  ExpectRefused("node directory " + link +
                " is a symbolic link, whose owner and mode say nothing of what it points to: set "
                "NSK_ROOT to the directory itself (error 48)");
  env_["NSK_ROOT"] = link + "/";  // a slash must not make lstat follow it
  const CommandResult slash = Nsk({"info", "$*.*.*"}, false);
  EXPECT_EQ(slash.exit_status, 1);
  EXPECT_NE(slash.err.find(" is a symbolic link"), std::string::npos) << slash.err;
}

TEST_F(NodeOwnerE2eTest, InitRefusesAnExistingDirectoryOfAnotherUserOrOpenToOthers) {
  const std::string foreign = home_ + "/node";
  ASSERT_EQ(AsOther({"/bin/mkdir", foreign}, {}).exit_status, 0);
  env_["NSK_ROOT"] = foreign;
  const CommandResult r = Nsk({"init"}, false);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "nskfile init: node directory " + foreign + " belongs to user " +
                       std::to_string(kOther) +
                       ", not to user root, who runs this: a node's files must all belong to the "
                       "one who opens it; chown root " +
                       foreign + " (error 48)\n");
  EXPECT_TRUE(std::filesystem::is_empty(foreign));

  const std::string open = dir_.path() + "/open";
  ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(chmod(open.c_str(), 0775), 0);
  env_["NSK_ROOT"] = open;
  const CommandResult group = Nsk({"init"}, false);
  EXPECT_EQ(group.exit_status, 1);
  EXPECT_EQ(group.err, "nskfile init: node directory " + open +
                           " is writable by its group, so more than its owner could change the "
                           "node: chmod go-w " +
                           open + " (error 48)\n");
  EXPECT_TRUE(std::filesystem::is_empty(open));

  // A directory it makes is the runner's alone.
  env_["NSK_ROOT"] = dir_.path() + "/new/node";
  Nsk({"init"});
  struct stat st;
  ASSERT_EQ(lstat((dir_.path() + "/new/node").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(lstat((dir_.path() + "/new/node/catalog.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Each user opens his own node; only root opens another user's, and only
// one that is wholly that user's. What root leaves there stays the
// owner's: he still opens it.
TEST_F(NodeOwnerE2eTest, EachUserOpensHisOwnNodeAndRootAnyoneWhollyOwned) {
  Nsk({"init"});
  Nsk({"create", "$DATA.SALES.H", "--altfile", "$OLD.SALES.ALTA"});
  const std::string his = home_ + "/node";
  ASSERT_EQ(AsOther({kNskfile, "init"}, EnvAt(his)).exit_status, 0);
  ASSERT_EQ(
      AsOther({kNskfile, "create", "$DATA.SALES.H", "--altfile", "$OLD.SALES.ALTA"}, EnvAt(his))
          .exit_status,
      0);

  // Root's node is not his.
  const CommandResult refused = AsOther({kNskfile, "info", "$*.*.*"}, env_);
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.err, "nskfile info: node directory " + node_ +
                             " belongs to user root, not to user " + std::to_string(kOther) +
                             ", who runs this: a node's files must all belong to the one who "
                             "opens it; chown " +
                             std::to_string(kOther) + " " + node_ + " (error 48)\n");
  const CommandResult run = AsOther({kKeymend, "$DATA.*.*,$NEW.SALES"}, env_);
  EXPECT_EQ(run.exit_status, nsk::kNeverStartedExitStatus);

  // Root changes a label of his node; he reads it and changes it back.
  const CommandResult by_root =
      RunCommand({kKeymend, "$DATA.SALES.H,$NEW.SALES"}, EnvAt(his), dir_.path());
  EXPECT_EQ(by_root.exit_status, 0) << by_root.err;
  for (const auto& entry : std::filesystem::directory_iterator(his)) {
    struct stat st;
    ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOther) << entry.path();
  }
  const CommandResult back = AsOther({kKeymend, "$DATA.SALES.H,$OLD.SALES"}, EnvAt(his));
  EXPECT_EQ(back.exit_status, 0) << back.err;
  EXPECT_NE(back.out.find("modified"), std::string::npos) << back.out;

  // Root's own node works as ever.
  EXPECT_EQ(Keymend({"$DATA.SALES.H,$NEW.SALES"}).exit_status, 0);
}

// NSK_ROOT is a directory name, never an SQLite URI: "file:node" is the
// directory of that name, not ./node.
TEST_F(NodeOwnerE2eTest, ANodeDirectoryNamedLikeAUriIsThatDirectory) {
  Nsk({"init"});
  Nsk({"create", "$DATA.DECOY.F"});
  const auto decoy = Snapshot();
  for (const std::string name : {"file:node", "file:x?mode=ro", "file:y#z", "file:%6eode",
                                 "file:node?vfs=unix-none&immutable=1"}) {
    SCOPED_TRACE(name);
    std::map<std::string, std::string> env = EnvAt(name);
    auto in_dir = [&](std::vector<std::string> args) {
      args.insert(args.begin(), {"/usr/bin/env", "-C", dir_.path(), kNskfile});
      return RunCommand(args, env, dir_.path());
    };
    const CommandResult init = in_dir({"init"});
    ASSERT_EQ(init.exit_status, 0) << init.err;
    const CommandResult create = in_dir({"create", "$DATA.OWN.F"});
    EXPECT_EQ(create.exit_status, 0) << create.err;
    const CommandResult info = in_dir({"info", "$*.*.*"});
    EXPECT_EQ(info.exit_status, 0) << info.err;
    EXPECT_NE(info.out.find("$DATA.OWN.F"), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find("DECOY"), std::string::npos) << info.out;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir_.path() + "/" + name + "/catalog.db"));
    EXPECT_TRUE(Snapshot() == decoy) << "the node ./node changed";
  }
}

}  // namespace
}  // namespace keymend
