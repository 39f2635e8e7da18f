// A damaged catalog: keymend and every nskfile command say so in one line on
// standard error, exit nonzero, and write nothing into the node directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "nsk/process/exit_status.h"
#include "tests/support/node_test.h"

namespace keymend {
namespace {

using ::keymend::testing::CommandResult;
using ::keymend::testing::NodeTest;
using ::keymend::testing::ReadWholeFile;
using ::keymend::testing::RunCommand;

// Each test starts from a node whose catalog holds H0, the type-2 LOG file and 400 clones of H0;
// good_ keeps those bytes so every damage is made from the same whole catalog.
class DamagedStoreE2eTest : public NodeTest {
 protected:
  DamagedStoreE2eTest() {
    Nsk({"init"});
    Nsk({"create", "$DATA.SALES.H0", "--altfile", "$OLD.SALES.ALTA"});
    Nsk({"create", "$DATA.SALES.LOG", "--type", "2"});
    // Enough files for the catalog to span many pages.
    CloneFile("$DATA.SALES.H0", "$DATA.SALES.H%d", 1, 400);
    good_ = ReadWholeFile(catalog());
    // More than five 4096-byte pages, so cutting in half, cutting off the last page and cutting to
    // the first page each leave a different, nonempty catalog.
    EXPECT_GT(good_.size(), 5u * 4096);
  }

  std::string catalog() const { return node_ + "/catalog.db"; }
  // remove_all also clears the directory left by the "a directory" damage; the bytes then go in
  // unchanged, in binary mode.
  void Write(const std::string& bytes) {
    std::filesystem::remove_all(catalog());
    std::ofstream(catalog(), std::ios::binary) << bytes;
  }
  // A database of SQLite's but not a catalog: `sql` run on a fresh file.
  void Foreign(const std::string& sql) {
    // Removing the catalog first makes sqlite3 create a fresh database holding only what `sql`
    // makes.
    std::filesystem::remove(catalog());
    ASSERT_EQ(RunCommand({testing::kSqlite, catalog(), sql}, {}, dir_.path()).exit_status, 0);
  }
  // Our catalog, changed by `sql` behind the platform's back.
  void Altered(const std::string& sql) {
    // Starting from good_ each time applies the change to the undamaged catalog, not on top of the
    // damage before it.
    Write(good_);
    ASSERT_EQ(RunCommand({testing::kSqlite, catalog(), sql}, {}, dir_.path()).exit_status, 0);
  }

  std::string good_;
};

TEST_F(DamagedStoreE2eTest, EveryCommandRefusesInOneLineAndWritesNothing) {
  // The fixed seed gives the same noise on every run, so a failure repeats.
  std::mt19937 random(7);
  std::string noise(64 * 1024, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  // "cut in half" rounds down to a page boundary: a 2,100,000-byte catalog gives 2,100,000 / 2 /
  // 4096 = 256 pages, so 1,048,576 bytes are kept.
  const struct {
    const char* name;
    std::function<void()> damage;
  } damages[] = {
      {"empty file", [&] { Write(""); }},
      {"cut to 100 bytes", [&] { Write(good_.substr(0, 100)); }},
      {"cut to the first page", [&] { Write(good_.substr(0, 4096)); }},
      {"cut in half", [&] { Write(good_.substr(0, good_.size() / 2 / 4096 * 4096)); }},
      {"last page cut off", [&] { Write(good_.substr(0, good_.size() - 4096)); }},
      {"cut in the middle of a page", [&] { Write(good_.substr(0, good_.size() - 1000)); }},
      {"a text file", [&] { Write("this is not a database\n"); }},
      {"random bytes", [&] { Write(noise); }},
      {"header kept, the rest random", [&] { Write(good_.substr(0, 100) + noise); }},
      {"another program's database", [&] { Foreign("CREATE TABLE t (x);"); }},
      {"no tables, right version", [&] { Foreign("PRAGMA user_version = 1;"); }},
      {"files table missing", [&] { Altered("DROP TABLE files;"); }},
      {"records table missing", [&] { Altered("DROP TABLE records;"); }},
      {"node settings missing", [&] { Altered("DELETE FROM node;"); }},
      {"another schema version", [&] { Altered("PRAGMA user_version = 5;"); }},
      {"the version before the journal, with its tables",
       [&] { Altered("PRAGMA user_version = 1;"); }},
      {"the version before a run's life, with its columns",
       [&] { Altered("PRAGMA user_version = 2;"); }},
      {"the version before the index of who names a file, with its table",
       [&] { Altered("PRAGMA user_version = 3;"); }},
      {"a column missing", [&] { Altered("ALTER TABLE files DROP COLUMN altlist;"); }},
      {"a directory",
       [&] {
         // The catalog path then exists but cannot be opened as a file; the next Write's
         // remove_all removes it.
         std::filesystem::remove(catalog());
         std::filesystem::create_directory(catalog());
       }},
  };
  // Commands that only read, that write, and that need no catalog at all (-HELP, init) must all
  // refuse the same way.
  const std::vector<std::vector<std::string>> commands = {
      {testing::kKeymend, "$DATA.SALES.*,$NEW.SALES"},
      {testing::kKeymend},
      {testing::kKeymend, "-HELP"},
      {testing::kKeymend, "/OUT $DATA.SALES.LOG/", "$DATA.SALES.*"},
      {testing::kNskfile, "init"},
      {testing::kNskfile, "volume", "list"},
      {testing::kNskfile, "volume", "add", "$NEW"},
      {testing::kNskfile, "create", "$DATA.SALES.NEW", "--altfile", "$OLD.SALES.X"},
      {testing::kNskfile, "info", "$*.*.*", "--json"},
      {testing::kNskfile, "info", "$OLD.SALES.X", "--referrers"},
      {testing::kNskfile, "dup", "$DATA.SALES.*", "$DATA.COPY.*"},
      {testing::kNskfile, "purge", "$DATA.SALES.*"},
      {testing::kNskfile, "print", "$DATA.SALES.LOG"},
  };
  for (const auto& d : damages) {
    d.damage();
    // The snapshot is taken after the damage, so it only catches writes made by the commands.
    const std::map<std::string, std::string> before = Snapshot();
    for (const std::vector<std::string>& command : commands) {
      // The trace names the damage, the program's name after its last '/', and its first argument.
      SCOPED_TRACE(std::string(d.name) + ": " + command[0].substr(command[0].rfind('/') + 1) +
                   (command.size() > 1 ? " " + command[1] : ""));
      const CommandResult r = RunCommand(command, env_, dir_.path());
      EXPECT_NE(r.exit_status, 0);
      // A nonzero status at or above the abend status counts as a crash, not a refusal.
      EXPECT_LT(r.exit_status, nsk::kAbendExitStatus) << "crashed or abended";
      EXPECT_EQ(r.out, "");
      // Exactly one newline, and it ends the text: standard error is one whole line.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_TRUE(r.err.ends_with('\n')) << r.err;
      EXPECT_NE(r.err.find(catalog()), std::string::npos)
          << "the line names the catalog: " << r.err;
      EXPECT_TRUE(Snapshot() == before) << "the node directory was written";
    }
  }
}

// The same commands on the catalog the fixture built, with no damage applied.
TEST_F(DamagedStoreE2eTest, TheSameCommandsWorkOnTheCatalogUndamaged) {
  // The table above shows nothing unless these commands would otherwise
  // succeed.
  EXPECT_EQ(Keymend({"$DATA.SALES.*,$NEW.SALES"}).exit_status, 0);
  Nsk({"volume", "list"});
  Nsk({"info", "$*.*.*"});
}

}  // namespace
}  // namespace keymend
