// nskfile alter and check end to end: the real binary on a node in a
// temporary directory, the labels read back from the catalog.
#include <gtest/gtest.h>

#include <iterator>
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
  std::string node_dir() const { return dir_.path() + "/" + node_; }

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
  std::string node_ = "node";  // the node's directory in dir_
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
  // One file named twice already: it stops any write until it is mended.
  Ok({"create", "TWINS", "--raw-altlist",
      RawList({"$OLD.APP.A", "\\TEST.$old.app.a", "$OLD.APP.C"})});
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
      {{"ORDERS", "--altfile", "1:$OLD.APP.A"},
       "",
       "alternate-key files 0 ($OLD.APP.A) and 1 ($OLD.APP.A) of $DATA.APP.ORDERS would name one "
       "file"},
      {{"ORDERS", "--altfile", "0:x", "--altfile", "1:\\test.$data.app.X"},
       "",
       "files 0 ($DATA.APP.X) and 1"},
      {{"TWINS", "--altfile", "2:$OLD.APP.D"},
       "",
       "alternate-key files 0 ($OLD.APP.A) and 1 (\\TEST.$old.app.a) of $DATA.APP.TWINS"},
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
  // Two names that trade places are no twins; a twin renamed is mended.
  Ok({"alter", "ORDERS", "--altfile", "0:$OLD.APP.B", "--altfile", "1:$OLD.APP.A"});
  Ok({"alter", "TWINS", "--altfile", "1:$OLD.APP.B"});
}

// A label create makes names at most 100 files, each once, and keys only
// in those files; --raw-altlist is taken as it is.
TEST_F(LabelCommandsTest, CreateKeepsALabelWithinItsLimits) {
  Init();
  auto altfiles = [](int count) {
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) {
      args.push_back("--altfile");
      args.push_back("A" + std::to_string(i));
    }
    return args;
  };
  auto create = [](const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), {"create", name});
    return args;
  };
  auto plus = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const struct {
    std::vector<std::string> args;
    const char* says;
  } refusals[] = {
      {altfiles(101),
       "--altfile is given 101 times; a label names at most 100 alternate-key files"},
      {plus(altfiles(100), {"--altkey", "AK:4:0:100"}),
       "--altkey AK:4:0:100 names alternate-key file 100; they are numbered 0 to 99"},
      {plus(altfiles(2), {"--altkey", "AK:4:0:2"}), "but there are 2 --altfile"},
      {{"--altfile", "A", "--altfile", "B", "--altfile", "\\test.$data.app.a"},
       "--altfile A and --altfile \\test.$data.app.a name one file, $DATA.APP.A "
       "(alternate-key files 0 and 2)"},
      {{"--altfile", "$OLD.X.A", "--altfile", "$old.x.a"}, "name one file, $OLD.X.A"},
      {{"--altfile", "\\FAR.$A.B.C", "--altfile", "\\far.$a.b.c"}, "name one file, \\FAR.$A.B.C"},
  };
  for (const auto& refusal : refusals) {
    const std::string line = Fails(create("H", refusal.args), 1);
    EXPECT_NE(line.find(refusal.says), std::string::npos) << line;
  }
  EXPECT_EQ(StoredLabels().count("$DATA.APP.H"), 0u) << "a refused create made the file";

  // The limits themselves are fine.
  Ok(create("FULL", plus(altfiles(100), {"--altkey", "AK:4:0:99"})));
  AltKeyList full = StoredList("$DATA.APP.FULL");
  EXPECT_EQ(full.files.size(), 100u);
  ASSERT_EQ(full.keys.size(), 1u);
  EXPECT_EQ(full.keys[0].file_number, 99);
  // The same name on another node is another file.
  Ok(create("NEAR", {"--altfile", "A", "--altfile", "\\FAR.$DATA.APP.A"}));
  // A damaged label is made as it is asked for.
  Ok(create("RAW", {"--raw-altlist", RawList({"$DATA.APP.A", "$DATA.APP.A"})}));
}

// ---- check --------------------------------------------------------------------

class CheckTest : public LabelCommandsTest {
 protected:
  // One head file for each kind of dangling name, one whose names are all
  // in place, and files that are no head files.
  void MakeNode() {
    Init();
    for (const char* file : {"ALT", "ALT2", "ILLALT", "ENTALT"}) Ok({"create", file});
    Ok({"create", "LOG", "--type", "2"});
    Ok({"create", "GOOD", "--raw-altlist", RawList({"$DATA.APP.ALT", "\\TEST.$DATA.APP.ALT2"})});
    Ok({"create", "GONE", "--altfile", "$OLD.APP.GALT", "--altfile", "$NOVOL.APP.GALT2"});
    Ok({"create", "ENTRY", "--altfile", "LOG", "--altfile", "ENTALT"});
    Ok({"create", "ILLEGAL", "--raw-altlist", RawList({"A\"B\x01", "", "$DATA.APP.ILLALT"})});
    Ok({"create", "FAR", "--altfile", "\\FAR.$DATA.APP.FARALT"});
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
            "$DATA.APP.FAR -> ALTFILE (0, \\FAR.$DATA.APP.FARALT): another node\n"
            "$DATA.APP.GONE -> ALTFILE (0, $OLD.APP.GALT): no such file\n"
            "$DATA.APP.GONE -> ALTFILE (1, $NOVOL.APP.GALT2): no such file\n"
            "$DATA.APP.ILLEGAL -> ALTFILE (0, A\"B\\x01): illegal name\n"
            "$DATA.APP.ILLEGAL -> ALTFILE (1, ): illegal name\n");

  r = Run({"check", "*", "--json"});
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(
      r.out,
      "{\"file\":\"$DATA.APP.DAMAGED\",\"reason\":\"damaged label\","
      "\"damaged\":\"the key count is -1\",\"class\":\"problem\"}\n"
      "{\"file\":\"$DATA.APP.ENTRY\",\"altfile\":\"$DATA.APP.LOG\",\"number\":0,"
      "\"reason\":\"not key-sequenced\",\"class\":\"problem\"}\n"
      "{\"file\":\"$DATA.APP.FAR\",\"altfile\":\"\\\\FAR.$DATA.APP.FARALT\",\"number\":0,"
      "\"reason\":\"another node\",\"class\":\"warning\"}\n"
      "{\"file\":\"$DATA.APP.GONE\",\"altfile\":\"$OLD.APP.GALT\",\"number\":0,"
      "\"reason\":\"no such file\",\"class\":\"problem\"}\n"
      "{\"file\":\"$DATA.APP.GONE\",\"altfile\":\"$NOVOL.APP.GALT2\",\"number\":1,"
      "\"reason\":\"no such file\",\"class\":\"problem\"}\n"
      "{\"file\":\"$DATA.APP.ILLEGAL\",\"altfile\":\"A\\\"B\\u0001\",\"number\":0,"
      "\"reason\":\"illegal name\",\"class\":\"problem\"}\n"
      "{\"file\":\"$DATA.APP.ILLEGAL\",\"altfile\":\"\",\"number\":1,\"reason\":\"illegal name\","
      "\"class\":\"problem\"}\n");

  // Only the files of the template are looked at; a warning alone is no
  // problem, unless --strict.
  r = Run({"check", "FAR"});
  EXPECT_EQ(r.out, "$DATA.APP.FAR -> ALTFILE (0, \\FAR.$DATA.APP.FARALT): another node\n");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(Run({"check", "FAR", "--strict"}).exit_status, 1);
  EXPECT_EQ(Run({"check", "GONE", "--strict"}).exit_status, 1);
}

TEST_F(CheckTest, FindsNothingWhereEveryNameIsInPlace) {
  MakeNode();
  EXPECT_EQ(Ok({"check", "GOOD"}), "");
  EXPECT_EQ(Ok({"check", "EMPTY"}), "");  // no head file: nothing to say, no failure
  EXPECT_EQ(Ok({"check", "GOOD", "--json"}), "");

  // The round an administrator makes: check, mend, check again.
  for (const char* file :
       {"$OLD.APP.GALT", "$OLD.APP.GALT2", "ENTALT2", "FARALT", "ILL0", "$OLD.APP.ILL1"}) {
    Ok({"create", file});
  }
  Ok({"alter", "GONE", "--altfile", "1:$OLD.APP.GALT2"});
  Ok({"alter", "ENTRY", "--altfile", "0:ENTALT2"});
  Ok({"alter", "FAR", "--altfile", "0:\\TEST.$DATA.APP.FARALT"});
  Ok({"alter", "ILLEGAL", "--altfile", "0:ILL0", "--altfile", "1:$OLD.APP.ILL1"});
  Ok({"purge", "DAMAGED"});
  EXPECT_EQ(Ok({"check", "$DATA.*.*"}), "");
  EXPECT_EQ(Ok({"check", "$DATA.*.*", "--strict", "--expect", "$*.*.*"}), "");
}

TEST_F(CheckTest, FailuresOfTheCommandItselfExitTwo) {
  const std::string no_node = Fails({"check", "*"}, 2);
  EXPECT_NE(no_node.find("nskfile init"), std::string::npos) << no_node;
  MakeNode();
  const std::vector<std::string> errors[] = {
      {"check", "NOTHING*"},  // matches no file
      {"check", "$DATA.**X.Y.Z"},
      {"check", "\\FAR.$DATA.APP.*"},
      {"check"},
      {"check", "A", "B"},
      {"check", "*", "--json=yes"},
      {"check", "*", "--detail"},
      {"check", "*", "--expect"},
      {"check", "*", "--expect", "{"},
      {"check", "*", "--expect", "$A.B.C.D"},
  };
  for (const auto& args : errors) Fails(args, 2);
  EXPECT_NE(Fails({"check", "NOTHING*"}, 2).find("no file matches $DATA.APP.NOTHING*"),
            std::string::npos);
  EXPECT_NE(Fails({"check", "*", "--expect", "{"}, 2).find("--expect: template \"{\""),
            std::string::npos);
}

// $DATA01 restored to $NEW with dup: every $NEW head file names the
// originals' alternate-key files, which exist. check sees it, and is clean
// once the names are mended, but for the warning of the name on \REMOTE.
TEST_F(CheckTest, ARestoreToAnotherVolumeIsSeenUntilItsNamesAreMended) {
  Init();
  Ok({"volume", "add", "$DATA01", "$NEW"});
  for (const char* file :
       {"$DATA01.SALES.ORDALT", "$DATA01.SALEIDX.ORDIDX", "$DATA01.SALES.CUSTALT"}) {
    Ok({"create", file});
  }
  Ok({"create", "$DATA01.SALES.ORDERS", "--altfile", "$DATA01.SALES.ORDALT", "--altfile",
      "$DATA01.SALEIDX.ORDIDX", "--altfile", "\\REMOTE.$DATA01.SALES.RALT"});
  Ok({"create", "$DATA01.SALES.CUST", "--altfile", "$DATA01.SALES.CUSTALT"});
  const std::string remote_warning = "ALTFILE (2, \\REMOTE.$DATA01.SALES.RALT): another node\n";
  EXPECT_EQ(Ok({"check", "$DATA01.*.*"}), "$DATA01.SALES.ORDERS -> " + remote_warning);

  Ok({"dup", "$DATA01.*.*", "$NEW.*.*"});
  CommandResult r = Run({"check", "$NEW.*.*"});
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(
      r.out,
      "$NEW.SALES.CUST -> ALTFILE (0, $DATA01.SALES.CUSTALT): shared with $DATA01.SALES.CUST\n"
      "$NEW.SALES.CUST -> ALTFILE (0, $DATA01.SALES.CUSTALT): away from its copy: "
      "$NEW.SALES.CUSTALT exists\n"
      "$NEW.SALES.ORDERS -> ALTFILE (0, $DATA01.SALES.ORDALT): shared with "
      "$DATA01.SALES.ORDERS\n"
      "$NEW.SALES.ORDERS -> ALTFILE (0, $DATA01.SALES.ORDALT): away from its copy: "
      "$NEW.SALES.ORDALT exists\n"
      "$NEW.SALES.ORDERS -> ALTFILE (1, $DATA01.SALEIDX.ORDIDX): shared with "
      "$DATA01.SALES.ORDERS\n"
      "$NEW.SALES.ORDERS -> ALTFILE (1, $DATA01.SALEIDX.ORDIDX): away from its copy: "
      "$NEW.SALEIDX.ORDIDX exists\n"
      "$NEW.SALES.ORDERS -> " +
          remote_warning);
  r = Run({"check", "$NEW.SALES.ORDERS", "--json", "--expect", "$NEW.*.*"});
  EXPECT_EQ(r.exit_status, 1) << r.err;
  const std::string orders = "{\"file\":\"$NEW.SALES.ORDERS\",";
  EXPECT_EQ(
      r.out,
      orders +
          "\"altfile\":\"$DATA01.SALES.ORDALT\",\"number\":0,\"reason\":\"shared with\","
          "\"shared_with\":[\"$DATA01.SALES.ORDERS\"],\"more\":false,\"class\":\"problem\"}\n" +
          orders +
          "\"altfile\":\"$DATA01.SALES.ORDALT\",\"number\":0,"
          "\"reason\":\"away from its "
          "copy\",\"copy\":\"$NEW.SALES.ORDALT\",\"class\":\"problem\"}\n" +
          orders +
          "\"altfile\":\"$DATA01.SALES.ORDALT\",\"number\":0,\"reason\":\"outside\","
          "\"template\":\"$NEW.*.*\",\"class\":\"problem\"}\n" +
          orders +
          "\"altfile\":\"$DATA01.SALEIDX.ORDIDX\",\"number\":1,\"reason\":\"shared with\","
          "\"shared_with\":[\"$DATA01.SALES.ORDERS\"],\"more\":false,\"class\":\"problem\"}\n" +
          orders +
          "\"altfile\":\"$DATA01.SALEIDX.ORDIDX\",\"number\":1,"
          "\"reason\":\"away from its "
          "copy\",\"copy\":\"$NEW.SALEIDX.ORDIDX\",\"class\":\"problem\"}\n" +
          orders +
          "\"altfile\":\"$DATA01.SALEIDX.ORDIDX\",\"number\":1,\"reason\":\"outside\","
          "\"template\":\"$NEW.*.*\",\"class\":\"problem\"}\n" +
          orders +
          "\"altfile\":\"\\\\REMOTE.$DATA01.SALES.RALT\",\"number\":2,"
          "\"reason\":\"another node\",\"class\":\"warning\"}\n" +
          orders +
          "\"altfile\":\"\\\\REMOTE.$DATA01.SALES.RALT\",\"number\":2,"
          "\"reason\":\"outside\",\"template\":\"$NEW.*.*\",\"class\":\"problem\"}\n");

  Ok({"alter", "$NEW.SALES.ORDERS", "--altfile", "0:$NEW.SALES.ORDALT", "--altfile",
      "1:$NEW.SALEIDX.ORDIDX"});
  Ok({"alter", "$NEW.SALES.CUST", "--altfile", "0:$NEW.SALES.CUSTALT"});
  r = Run({"check", "$NEW.*.*"});
  EXPECT_EQ(r.out, "$NEW.SALES.ORDERS -> " + remote_warning);
  EXPECT_EQ(r.exit_status, 0);
  r = Run({"check", "$NEW.*.*", "--strict", "--json"});
  EXPECT_EQ(r.out, orders +
                       "\"altfile\":\"\\\\REMOTE.$DATA01.SALES.RALT\",\"number\":2,"
                       "\"reason\":\"another node\",\"class\":\"warning\"}\n");
  EXPECT_EQ(r.exit_status, 1);
  // Original and copy each have their own files now.
  EXPECT_EQ(Run({"check", "$*.*.*"}).exit_status, 0);
}

// A list of `files` with keys in the alternate-key files `file_numbers`.
std::string RawKeys(const std::vector<std::string>& files, const std::vector<int>& file_numbers) {
  AltKeyList list;
  for (size_t i = 0; i < file_numbers.size(); ++i) {
    AltKey key;
    key.specifier = static_cast<int16_t>('K' << 8 | ('A' + i));
    key.length = 4;
    key.file_number = static_cast<int16_t>(file_numbers[i]);
    list.keys.push_back(key);
  }
  list.files = files;
  return Hex(EncodeAltKeyList(list));
}

// One small node for each reason: the files it holds (made after Init, the
// node \TEST with default $DATA.APP), the check and what it says.
TEST_F(CheckTest, EachReasonOnANodeOfItsOwn) {
  using Words = std::vector<std::string>;
  const struct {
    const char* label;
    std::vector<Words> creates;  // nskfile create's words
    Words check;
    const char* says;
    int status;
  } cases[] = {
      {"no such file",
       {{"H", "--altfile", "GONE", "--altfile", "$NOVOL.APP.ALT"}},
       {"H"},
       "$DATA.APP.H -> ALTFILE (0, $DATA.APP.GONE): no such file\n"
       "$DATA.APP.H -> ALTFILE (1, $NOVOL.APP.ALT): no such file\n",
       1},
      {"not key-sequenced",
       {{"LOG", "--type", "2"}, {"H", "--altfile", "LOG"}},
       {"H"},
       "$DATA.APP.H -> ALTFILE (0, $DATA.APP.LOG): not key-sequenced\n",
       1},
      {"illegal name",
       {{"H", "--raw-altlist", RawList({"$DATA.APP.X*"})}},
       {"H"},
       "$DATA.APP.H -> ALTFILE (0, $DATA.APP.X*): illegal name\n",
       1},
      {"another node, a warning",
       {{"H", "--altfile", "\\FAR.$DATA.APP.ALT"}},
       {"H"},
       "$DATA.APP.H -> ALTFILE (0, \\FAR.$DATA.APP.ALT): another node\n",
       0},
      {"another node, strict",
       {{"H", "--altfile", "\\FAR.$DATA.APP.ALT"}},
       {"H", "--strict"},
       "$DATA.APP.H -> ALTFILE (0, \\FAR.$DATA.APP.ALT): another node\n",
       1},
      {"named twice: case and this node's name make no other file",
       {{"ALT"},
        {"H", "--raw-altlist",
         RawList({"$DATA.APP.ALT", "$data.app.alt", "\\test.$data.app.alt"})}},
       {"H"},
       "$DATA.APP.H -> ALTFILE (1, $data.app.alt): named twice (first as 0)\n"
       "$DATA.APP.H -> ALTFILE (2, \\test.$data.app.alt): named twice (first as 0)\n",
       1},
      {"named twice on another node",
       {{"H", "--raw-altlist", RawList({"\\FAR.$A.B.C", "\\far.$a.b.c"})}},
       {"H"},
       "$DATA.APP.H -> ALTFILE (0, \\FAR.$A.B.C): another node\n"
       "$DATA.APP.H -> ALTFILE (1, \\far.$a.b.c): named twice (first as 0)\n",
       1},
      {"shared with a head file the template does not select",
       {{"ALT"}, {"H", "--altfile", "ALT"}, {"$OLD.X.H2", "--altfile", "\\TEST.$DATA.APP.ALT"}},
       {"H"},
       "$DATA.APP.H -> ALTFILE (0, $DATA.APP.ALT): shared with $OLD.X.H2\n",
       1},
      {"shared with more than five",
       {{"ALT"},
        {"H1", "--altfile", "ALT"},
        {"H2", "--altfile", "ALT"},
        {"H3", "--altfile", "ALT"},
        {"H4", "--altfile", "ALT"},
        {"H5", "--altfile", "ALT"},
        {"H6", "--altfile", "ALT"},
        {"H7", "--altfile", "ALT"}},
       {"H4"},
       "$DATA.APP.H4 -> ALTFILE (0, $DATA.APP.ALT): shared with $DATA.APP.H1, $DATA.APP.H2, "
       "$DATA.APP.H3, $DATA.APP.H5, $DATA.APP.H6, ... and more\n",
       1},
      {"shared, and no such file",
       {{"H", "--altfile", "GONE"}, {"H2", "--altfile", "GONE"}},
       {"H"},
       "$DATA.APP.H -> ALTFILE (0, $DATA.APP.GONE): no such file\n"
       "$DATA.APP.H -> ALTFILE (0, $DATA.APP.GONE): shared with $DATA.APP.H2\n",
       1},
      {"away from its copy on the head file's volume",
       {{"$OLD.APP.ALT"}, {"ALT"}, {"H", "--altfile", "$OLD.APP.ALT"}},
       {"H"},
       "$DATA.APP.H -> ALTFILE (0, $OLD.APP.ALT): away from its copy: $DATA.APP.ALT exists\n",
       1},
      {"away from its copy, where the name points at nothing",
       {{"ALT"}, {"H", "--altfile", "$OLD.APP.ALT"}},
       {"H"},
       "$DATA.APP.H -> ALTFILE (0, $OLD.APP.ALT): no such file\n"
       "$DATA.APP.H -> ALTFILE (0, $OLD.APP.ALT): away from its copy: $DATA.APP.ALT exists\n",
       1},
      {"away from its copy, the same subvolume on the head file's volume",
       {{"$OLD.IDX.ALT"}, {"$DATA.IDX.ALT"}, {"ALT"}, {"H", "--altfile", "$OLD.IDX.ALT"}},
       {"H"},
       "$DATA.APP.H -> ALTFILE (0, $OLD.IDX.ALT): away from its copy: $DATA.IDX.ALT exists\n",
       1},
      {"away from its copy in the head file's subvolume",
       {{"$DATA.IDX.ALT"}, {"ALT"}, {"H", "--altfile", "$DATA.IDX.ALT"}},
       {"H"},
       "$DATA.APP.H -> ALTFILE (0, $DATA.IDX.ALT): away from its copy: $DATA.APP.ALT exists\n",
       1},
      {"away from its copy on this node",
       {{"ALT"}, {"H", "--altfile", "\\FAR.$OLD.APP.ALT"}},
       {"H"},
       "$DATA.APP.H -> ALTFILE (0, \\FAR.$OLD.APP.ALT): another node\n"
       "$DATA.APP.H -> ALTFILE (0, \\FAR.$OLD.APP.ALT): away from its copy: $DATA.APP.ALT "
       "exists\n",
       1},
      {"another subvolume without a copy is in place",
       {{"$DATA.IDX.ALT"}, {"$OLD.APP.ALT"}, {"H", "--altfile", "$DATA.IDX.ALT"}},
       {"H"},
       "",
       0},
      {"outside the expected template",
       {{"$OLD.APP.ALT"},
        {"$DATA.APP.ALT"},
        {"H", "--altfile", "$OLD.APP.ALT", "--altfile", "\\FAR.$DATA.APP.B"}},
       {"H", "--expect", "$OLD.*.*"},
       "$DATA.APP.H -> ALTFILE (0, $OLD.APP.ALT): away from its copy: $DATA.APP.ALT exists\n"
       "$DATA.APP.H -> ALTFILE (1, \\FAR.$DATA.APP.B): another node\n"
       "$DATA.APP.H -> ALTFILE (1, \\FAR.$DATA.APP.B): outside $OLD.*.*\n",
       1},
      {"an expected template of any node, completed",
       {{"B"}, {"H", "--altfile", "B", "--altfile", "\\FAR.$DATA.APP.C"}},
       {"H", "--expect", "\\*.$data.*.*"},
       "$DATA.APP.H -> ALTFILE (1, \\FAR.$DATA.APP.C): another node\n",
       0},
      {"an expected file id",
       {{"B"}, {"H", "--altfile", "B"}},
       {"H", "--expect", "C"},
       "$DATA.APP.H -> ALTFILE (0, $DATA.APP.B): outside $DATA.APP.C\n",
       1},
      {"key-file numbers outside the files",
       {{"A"},
        {"B"},
        {"H", "--raw-altlist", RawKeys({"$DATA.APP.A", "$DATA.APP.B"}, {0, 2, -1, 1})}},
       {"H"},
       "$DATA.APP.H -> KEY (1, KB): key-file number 2, but 2 alternate-key files\n"
       "$DATA.APP.H -> KEY (2, KC): key-file number -1, but 2 alternate-key files\n",
       1},
      {"a key without files",
       {{"H", "--raw-altlist", RawKeys({}, {0})}},
       {"H"},
       "$DATA.APP.H -> KEY (0, KA): key-file number 0, but no alternate-key files\n",
       1},
      {"a key beyond one file",
       {{"A"}, {"H", "--raw-altlist", RawKeys({"$DATA.APP.A"}, {1})}},
       {"H"},
       "$DATA.APP.H -> KEY (0, KA): key-file number 1, but 1 alternate-key file\n",
       1},
      {"damaged label",
       {{"H", "--raw-altlist", "0100"}},
       {"H"},
       "$DATA.APP.H: damaged label (the list ends inside key descriptor 0 of 1)\n",
       1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].label);
    node_ = "node" + std::to_string(i);
    Init();
    for (Words words : cases[i].creates) {
      words.insert(words.begin(), "create");
      Ok(words);
    }
    Words words = cases[i].check;
    words.insert(words.begin(), "check");
    const CommandResult r = Run(words);
    EXPECT_EQ(r.out, cases[i].says);
    EXPECT_EQ(r.exit_status, cases[i].status) << r.err;
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace nsk
