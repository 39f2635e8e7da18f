// nskfile alter and check end to end: the real binary on a node in a
// temporary directory, the labels read back from the catalog.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nsk/format/alt_key_list.h"
#include "nsk/store/catalog.h"
#include "tests/support/run_command.h"

namespace nsk {
namespace {

using keymend::testing::CommandResult;
using keymend::testing::RunCommand;
using keymend::testing::ScopedTempDir;

using Env = std::map<std::string, std::string>;

// `bytes` as the hex digits --raw-altlist takes.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// A list with one key per file, as --raw-altlist wants it.
std::string RawList(const std::vector<std::string>& files) {
  AltKeyList list;
  for (size_t i = 0; i < files.size(); ++i) {
    AltKey key;
    key.specifier = static_cast<int16_t>('K' << 8 | ('A' + i));
    key.length = 4;
    key.file_number = static_cast<int16_t>(i);
    list.keys.push_back(key);
  }
  list.files = files;
  return Hex(EncodeAltKeyList(list));
}

class LabelCommandsTest : public ::testing::Test {
 protected:
  std::string node_dir() const { return dir_.path() + "/node"; }

  CommandResult Run(std::vector<std::string> args, Env env = {}) {
    args.insert(args.begin(), keymend::testing::kNskfile);
    env.emplace("NSK_ROOT", node_dir());
    env.emplace("NSK_DEFAULTS", "");
    env.emplace("NSK_USER", "");
    return RunCommand(args, env, dir_.path());
  }

  // Runs a command that must succeed and returns its output.
  std::string Ok(const std::vector<std::string>& args, Env env = {}) {
    const CommandResult r = Run(args, env);
    EXPECT_EQ(r.exit_status, 0) << args[0] << ": " << r.err;
    EXPECT_EQ(r.err, "") << args[0];
    return r.out;
  }

  // Runs a command that must fail with `status` and one line on standard
  // error, writing nothing else; returns that line.
  std::string Fails(const std::vector<std::string>& args, int status, Env env = {}) {
    const CommandResult r = Run(args, env);
    EXPECT_EQ(r.exit_status, status) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(r.err.rfind("nskfile " + args[0] + ": ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
    return r.err;
  }

  void Init() {
    Ok({"init", "--node", "\\test", "--defaults", "$data.app"});
    Ok({"volume", "add", "$OLD"});
  }

  std::unique_ptr<Catalog> OpenCatalog() {
    std::unique_ptr<Catalog> catalog;
    EXPECT_TRUE(Catalog::Open(node_dir(), CatalogOptions(), &catalog).ok());
    return catalog;
  }

  // Items 100 to 104 of every file of the node, by name.
  std::map<std::string, std::string> StoredLabels() {
    std::map<std::string, std::string> labels;
    std::unique_ptr<Catalog> catalog = OpenCatalog();
    EXPECT_TRUE(catalog
                    ->ForEachFile("$*.*.*",
                                  [&labels](const FileEntry& entry) {
                                    labels[entry.name] = entry.altlist;
                                    return true;
                                  })
                    .ok());
    return labels;
  }

  AltKeyList StoredList(const std::string& name) {
    std::string bytes = StoredLabels()[name];
    AltKeyList list;
    EXPECT_EQ(DecodeAltKeyList(bytes, &list), "") << name;
    return list;
  }

  std::vector<JournalRun> Runs() {
    std::vector<JournalRun> runs;
    EXPECT_TRUE(OpenCatalog()->ListRuns(&runs).ok());
    return runs;
  }

  ScopedTempDir dir_;
};

// ---- alter --------------------------------------------------------------------

TEST_F(LabelCommandsTest, AlterChangesOnlyTheNamesGivenAndKeepsTheKeys) {
  Init();
  Ok({"create", "ORDERS", "--altfile", "$OLD.APP.ALT0", "--altfile", "$OLD.APP.ALT1", "--altfile",
      "$OLD.APP.ALT2", "--altkey", "AK:4:0:0", "--altkey", "BK:6:10:1", "--altkey", "CK:2:20:1",
      "--altkey", "DK:8:30:2"});
  const AltKeyList before = StoredList("$DATA.APP.ORDERS");

  EXPECT_EQ(Ok({"alter", "orders", "--altfile", "1:alt1"}),
            "$DATA.APP.ORDERS: $OLD.APP.ALT1 -> $DATA.APP.ALT1\n");
  AltKeyList after = StoredList("$DATA.APP.ORDERS");
  EXPECT_EQ(after.files,
            (std::vector<std::string>{"$OLD.APP.ALT0", "$DATA.APP.ALT1", "$OLD.APP.ALT2"}));
  ASSERT_EQ(after.keys.size(), before.keys.size());
  for (size_t i = 0; i < before.keys.size(); ++i) {
    EXPECT_EQ(after.keys[i].specifier, before.keys[i].specifier) << i;
    EXPECT_EQ(after.keys[i].length, before.keys[i].length) << i;
    EXPECT_EQ(after.keys[i].offset, before.keys[i].offset) << i;
    EXPECT_EQ(after.keys[i].file_number, before.keys[i].file_number) << i;
  }

  // Several at once, in any order; a name on another node stays there.
  EXPECT_EQ(Ok({"alter", "$DATA.APP.ORDERS", "--altfile", "2:\\far.$x.app.alt2", "--altfile",
                "0:$new.app.alt0"}),
            "$DATA.APP.ORDERS: $OLD.APP.ALT2 -> \\FAR.$X.APP.ALT2\n"
            "$DATA.APP.ORDERS: $OLD.APP.ALT0 -> $NEW.APP.ALT0\n");
  EXPECT_EQ(Ok({"info", "ORDERS", "--json"}),
            "{\"name\":\"$DATA.APP.ORDERS\",\"type\":3,\"code\":0,\"altkeys\":4,"
            "\"altfiles\":[\"$NEW.APP.ALT0\",\"$DATA.APP.ALT1\",\"\\\\FAR.$X.APP.ALT2\"]}\n");

  // The name it has already: nothing written, nothing journaled.
  const std::map<std::string, std::string> labels = StoredLabels();
  const size_t runs = Runs().size();
  EXPECT_EQ(Ok({"alter", "ORDERS", "--altfile", "1:$DATA.APP.ALT1"}),
            "$DATA.APP.ORDERS: unchanged\n");
  EXPECT_EQ(StoredLabels(), labels);
  EXPECT_EQ(Runs().size(), runs);
}

TEST_F(LabelCommandsTest, AlterIsOneJournaledWriteAsTheProcessUser) {
  Init();
  Ok({"create", "ORDERS", "--altfile", "$OLD.APP.A", "--altfile", "$OLD.APP.B", "--owner",
      "SALES.JOE", "--secure", "OOOO"});
  const std::string old_label = StoredLabels()["$DATA.APP.ORDERS"];
  const size_t created = Runs().size();  // the create's, with the label it made

  Ok({"alter", "ORDERS", "--altfile", "0:A", "--altfile", "1:B"}, {{"NSK_USER", "sales.joe"}});

  const std::string new_label = StoredLabels()["$DATA.APP.ORDERS"];
  EXPECT_NE(new_label, old_label);
  std::unique_ptr<Catalog> catalog = OpenCatalog();
  std::vector<JournalRun> runs;
  ASSERT_TRUE(catalog->ListRuns(&runs).ok());
  ASSERT_EQ(runs.size(), created + 1);
  const JournalRun& alter = runs.back();
  EXPECT_EQ(alter.program, "nskfile");
  EXPECT_EQ(alter.user, "SALES.JOE");
  EXPECT_EQ(alter.files, 1);
  EXPECT_EQ(alter.command_line, "alter ORDERS --altfile 0:A --altfile 1:B");
  EXPECT_EQ(alter.state, RunState::kFinished);
  EXPECT_EQ(alter.exit_status, 0);
  std::vector<JournalEntry> entries;
  ASSERT_TRUE(catalog->ReadRun(alter.id, &entries).ok());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].file, "$DATA.APP.ORDERS");
  EXPECT_EQ(entries[0].before, old_label);
  EXPECT_EQ(entries[0].after, new_label);
}

TEST_F(LabelCommandsTest, AlterRefusalsLeaveEveryLabelAsItWas) {
  Init();
  Ok({"create", "ORDERS", "--altfile", "$OLD.APP.A", "--altfile", "$OLD.APP.B"});
  Ok({"create", "GUARDED", "--altfile", "$OLD.APP.A", "--owner", "SALES.JOE", "--secure", "AOAA"});
  Ok({"create", "PLAIN"});
  Ok({"create", "DAMAGED", "--raw-altlist", "FFFF"});
  // Two names that no label may hold: mending one of them alone cannot be
  // written, and must not be half done.
  Ok({"create", "ILLEGAL", "--raw-altlist", RawList({"ABC", "$OLD.APP.A", "X.Y"})});
  const std::map<std::string, std::string> labels = StoredLabels();
  const size_t runs = Runs().size();

  struct Refusal {
    std::vector<std::string> args;
    const char* user;
    const char* says;
  };
  const Refusal refusals[] = {
      {{"GUARDED", "--altfile", "0:A"}, "SALES.BOB", "SALES.BOB may not write $DATA.APP.GUARDED"},
      {{"GUARDED", "--altfile", "0:A"}, "OPS.JOE", "error 48"},
      {{"MISSING", "--altfile", "0:A"}, "", "no file $DATA.APP.MISSING (error 11)"},
      {{"ORDERS", "--altfile", "2:A"}, "", "has 2 alternate-key files, numbered 0 to 1"},
      {{"ORDERS", "--altfile", "0:A", "--altfile", "5:B"}, "", "numbered 0 to 1"},
      {{"ORDERS", "--altfile", "x:A"}, "", "\"x\" is not an alternate-key file number"},
      {{"ORDERS", "--altfile", "-1:A"}, "", "is not an alternate-key file number"},
      {{"ORDERS", "--altfile", ":A"}, "", "is not an alternate-key file number"},
      {{"PLAIN", "--altfile", "0:A"}, "", "$DATA.APP.PLAIN has no alternate-key files"},
      {{"ORDERS", "--altfile", "A"}, "", "give N:NEWNAME"},
      {{"ORDERS", "--altfile", "0:"}, "", "is not a file name"},
      {{"ORDERS", "--altfile", "0:A*"}, "", "holds wild cards"},
      {{"ORDERS", "--altfile", "0:$DATA.APP"}, "", "names no disk file"},
      {{"ORDERS", "--altfile", "0:1BAD"}, "", "is not a legal file name"},
      {{"ORDERS", "--altfile", "0:$TOOLONGVOL.A.B"}, "", "is not a legal file name"},
      {{"ORDERS", "--altfile", "0:$TERM.#HOME"}, "", "names no disk file"},
      {{"ORDERS", "--altfile", "0:A", "--altfile", "0:B"}, "", "given more than once"},
      {{"ILLEGAL", "--altfile", "0:A"}, "", "alternate-key file 2 of $DATA.APP.ILLEGAL, \"X.Y\""},
      {{"DAMAGED", "--altfile", "0:A"}, "", "damaged (the key count is -1)"},
      {{"O*", "--altfile", "0:A"}, "", "holds wild cards"},
      {{"O{n}", "--altfile", "0:A"}, "", "holds a brace group; one file name is needed here"},
      {{"\\FAR.$DATA.APP.ORDERS", "--altfile", "0:A"}, "", "not on this node"},
      {{"ORDERS"}, "", "give at least one --altfile N:NEWNAME"},
      {{"ORDERS", "ORDERS", "--altfile", "0:A"}, "", "give exactly one file name"},
      {{"ORDERS", "--altfile", "0:A", "--json"}, "", "unknown option --json"},
      {{"ORDERS", "--altfile", "0:A"}, "SALES", "NSK_USER must be GROUP.USER"},
  };
  for (const Refusal& refusal : refusals) {
    std::vector<std::string> args = refusal.args;
    args.insert(args.begin(), "alter");
    const std::string line = Fails(args, 1, {{"NSK_USER", refusal.user}});
    EXPECT_NE(line.find(refusal.says), std::string::npos) << refusal.args[0] << ": " << line;
  }
  EXPECT_EQ(StoredLabels(), labels);
  EXPECT_EQ(Runs().size(), runs) << "a refusal was journaled";

  // Both illegal names mended in one command: written.
  EXPECT_EQ(Ok({"alter", "ILLEGAL", "--altfile", "0:A", "--altfile", "2:$OLD.APP.C"}),
            "$DATA.APP.ILLEGAL: ABC -> $DATA.APP.A\n"
            "$DATA.APP.ILLEGAL: X.Y -> $OLD.APP.C\n");
  // Its owner may write the guarded file.
  Ok({"alter", "GUARDED", "--altfile", "0:A"}, {{"NSK_USER", "SALES.JOE"}});
}

// ---- check --------------------------------------------------------------------

class CheckTest : public LabelCommandsTest {
 protected:
  // One head file for each kind of dangling name, one whose names are all
  // in place, and files that are no head files.
  void MakeNode() {
    Init();
    Ok({"create", "ALT"});
    Ok({"create", "LOG", "--type", "2"});
    Ok({"create", "GOOD", "--raw-altlist", RawList({"$DATA.APP.ALT", "\\TEST.$DATA.APP.ALT"})});
    Ok({"create", "GONE", "--altfile", "$OLD.APP.ALT", "--altfile", "$NOVOL.APP.ALT"});
    Ok({"create", "ENTRY", "--altfile", "LOG", "--altfile", "ALT"});
    Ok({"create", "ILLEGAL", "--raw-altlist", RawList({"A\"B\x01", "", "$DATA.APP.ALT"})});
    Ok({"create", "FAR", "--altfile", "\\FAR.$DATA.APP.ALT"});
    Ok({"create", "DAMAGED", "--raw-altlist", "FFFF"});
    Ok({"create", "EMPTY", "--raw-altlist", ""});
  }
};

TEST_F(CheckTest, NamesEveryDanglingNameWithItsReason) {
  MakeNode();
  CommandResult r = Run({"check", "$DATA.APP.*"});
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "$DATA.APP.DAMAGED: damaged label (the key count is -1)\n"
            "$DATA.APP.ENTRY -> ALTFILE (0, $DATA.APP.LOG): not key-sequenced\n"
            "$DATA.APP.FAR -> ALTFILE (0, \\FAR.$DATA.APP.ALT): another node\n"
            "$DATA.APP.GONE -> ALTFILE (0, $OLD.APP.ALT): no such file\n"
            "$DATA.APP.GONE -> ALTFILE (1, $NOVOL.APP.ALT): no such file\n"
            "$DATA.APP.ILLEGAL -> ALTFILE (0, A\"B\\x01): illegal name\n"
            "$DATA.APP.ILLEGAL -> ALTFILE (1, ): illegal name\n");

  r = Run({"check", "*", "--json"});
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(
      r.out,
      "{\"file\":\"$DATA.APP.DAMAGED\",\"reason\":\"damaged label\","
      "\"damaged\":\"the key count is -1\"}\n"
      "{\"file\":\"$DATA.APP.ENTRY\",\"altfile\":\"$DATA.APP.LOG\",\"number\":0,"
      "\"reason\":\"not key-sequenced\"}\n"
      "{\"file\":\"$DATA.APP.FAR\",\"altfile\":\"\\\\FAR.$DATA.APP.ALT\",\"number\":0,"
      "\"reason\":\"another node\"}\n"
      "{\"file\":\"$DATA.APP.GONE\",\"altfile\":\"$OLD.APP.ALT\",\"number\":0,\"reason\":\"no such file\"}\n"
      "{\"file\":\"$DATA.APP.GONE\",\"altfile\":\"$NOVOL.APP.ALT\",\"number\":1,"
      "\"reason\":\"no such file\"}\n"
      "{\"file\":\"$DATA.APP.ILLEGAL\",\"altfile\":\"A\\\"B\\u0001\",\"number\":0,"
      "\"reason\":\"illegal name\"}\n"
      "{\"file\":\"$DATA.APP.ILLEGAL\",\"altfile\":\"\",\"number\":1,\"reason\":\"illegal name\"}\n");

  // Only the files of the template are looked at.
  EXPECT_EQ(Run({"check", "FAR"}).out,
            "$DATA.APP.FAR -> ALTFILE (0, \\FAR.$DATA.APP.ALT): another node\n");
}

TEST_F(CheckTest, FindsNothingWhereEveryNameIsInPlace) {
  MakeNode();
  EXPECT_EQ(Ok({"check", "GOOD"}), "");
  EXPECT_EQ(Ok({"check", "EMPTY"}), "");  // no head file: nothing to say, no failure
  EXPECT_EQ(Ok({"check", "GOOD", "--json"}), "");

  // The round an administrator makes: check, mend, check again.
  Ok({"create", "$OLD.APP.ALT"});
  Ok({"alter", "GONE", "--altfile", "1:ALT"});
  Ok({"alter", "ENTRY", "--altfile", "0:ALT"});
  Ok({"alter", "FAR", "--altfile", "0:\\TEST.$DATA.APP.ALT"});
  Ok({"alter", "ILLEGAL", "--altfile", "0:ALT", "--altfile", "1:$OLD.APP.ALT"});
  Ok({"purge", "DAMAGED"});
  EXPECT_EQ(Ok({"check", "$DATA.*.*"}), "");
}

TEST_F(CheckTest, FailuresOfTheCommandItselfExitTwo) {
  const std::string no_node = Fails({"check", "*"}, 2);
  EXPECT_NE(no_node.find("nskfile init"), std::string::npos) << no_node;
  MakeNode();
  const std::vector<std::string> errors[] = {
      {"check", "NOTHING*"},  // matches no file
      {"check", "$DATA.**X.Y.Z"}, {"check", "\\FAR.$DATA.APP.*"}, {"check"},
      {"check", "A", "B"},        {"check", "*", "--json=yes"},   {"check", "*", "--detail"},
  };
  for (const auto& args : errors) Fails(args, 2);
  EXPECT_NE(Fails({"check", "NOTHING*"}, 2).find("no file matches $DATA.APP.NOTHING*"),
            std::string::npos);
}

}  // namespace
}  // namespace nsk
