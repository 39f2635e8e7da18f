// nskfile end to end: the real binary on a node in a temporary directory.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nsk/store/catalog.h"
#include "tests/support/run_command.h"

namespace nsk {
namespace {

using keymend::testing::CommandResult;
using keymend::testing::RunCommand;
using keymend::testing::ScopedTempDir;

// Each test gets its own temporary directory, which is also the working directory of every run, so
// a test starts with no node and must call Init before any command that needs one.
class NskfileTest : public ::testing::Test {
 protected:
  // The node is a subdirectory of the temporary directory, so init has to create it;
  // CommandsWithoutANodeSayHowToMakeOne expects this exact path in the failure line.
  std::string node_dir() const { return dir_.path() + "/node"; }

  // The binary's path is put in front of the arguments, so args[0] in the callers' messages is the
  // subcommand. emplace never replaces a key the caller already gave, so a test's own NSK_DEFAULTS
  // or NSK_USER wins over the empty values set here.
  CommandResult Run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    args.insert(args.begin(), std::string(KEYMEND_BINARY_DIR) + "/tools/nskfile");
    env.emplace("NSK_ROOT", node_dir());
    env.emplace("NSK_DEFAULTS", "");
    env.emplace("NSK_USER", "");
    return RunCommand(args, env, dir_.path());
  }

  // Runs a command that must succeed and returns its output.
  std::string Ok(const std::vector<std::string>& args) {
    // Both the exit status and standard error are checked, yet the output is still returned, so
    // the caller's own comparison reports what the command printed.
    const CommandResult r = Run(args);
    EXPECT_EQ(r.exit_status, 0) << args[0] << ": " << r.err;
    EXPECT_EQ(r.err, "") << args[0];
    return r.out;
  }

  // Runs a command that must fail with one line on standard error, and
  // returns that line.
  std::string Fails(const std::vector<std::string>& args) {
    // The exit status must be exactly 1, not just nonzero. The first newline must be the last
    // byte, so a message of two lines fails. An empty message would pass the newline check, since
    // size() - 1 wraps to npos, but it fails the "nskfile" prefix check.
    const CommandResult r = Run(args);
    EXPECT_EQ(r.exit_status, 1) << args[0];
    EXPECT_EQ(r.err.rfind("nskfile", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
    return r.err;
  }

  // The name is given in lower case; the node records it as \TEST, as
  // InitCreatesTheNodeOnceAndShowsIt shows.
  void Init() { Ok({"init", "--node", "\\test"}); }

  // Opens the catalog the binary wrote, so a test can read stored bytes that the command line
  // reformats or hides. Failure is only an EXPECT, so callers go on with whatever pointer Open
  // left.
  std::unique_ptr<Catalog> OpenCatalog() {
    std::unique_ptr<Catalog> catalog;
    EXPECT_TRUE(Catalog::Open(node_dir(), CatalogOptions(), &catalog).ok());
    return catalog;
  }

  ScopedTempDir dir_;
};

// The first init prints "created node" and then the settings. A later init with no options, or
// with the same node name in another case, only shows them. \TEST, $WORK.SALES and the os value
// are upper-cased or kept as given. $WORK joins $DATA and $SYSTEM on the volume list when
// --defaults names it.
TEST_F(NskfileTest, InitCreatesTheNodeOnceAndShowsIt) {
  EXPECT_EQ(Ok({"init", "--node", "\\test", "--os", "J06.15", "--defaults", "$work.sales"}),
            "created node \\TEST\n"
            "node       \\TEST\n"
            "directory  " +
                node_dir() +
                "\n"
                "os         J06.15\n"
                "defaults   $WORK.SALES\n"
                "volumes    $DATA $SYSTEM $WORK\n");
  EXPECT_EQ(Ok({"init"}),
            "node       \\TEST\n"
            "directory  " +
                node_dir() +
                "\n"
                "os         J06.15\n"
                "defaults   $WORK.SALES\n"
                "volumes    $DATA $SYSTEM $WORK\n");
  EXPECT_NE(Ok({"init", "--node", "\\TEST"}), "");  // the same settings: shown
  // A different node name is refused, and the line names the node that already exists.
  const std::string line = Fails({"init", "--node", "\\OTHER"});
  EXPECT_NE(line.find("exists already"), std::string::npos) << line;
  EXPECT_NE(line.find("\\TEST"), std::string::npos) << line;
}

// These are a name without a backslash, a name that is too long, a malformed os, defaults without
// a subvolume or empty, an option without its value, an extra argument and an unknown option.
TEST_F(NskfileTest, InitRejectsBadSettings) {
  const std::vector<std::string> errors[] = {
      {"init", "--node", "TEST"}, {"init", "--node", "\\TOOLONGNAME"},
      {"init", "--os", "H6.29"},  {"init", "--defaults", "$DATA"},
      {"init", "--defaults", ""}, {"init", "--node"},
      {"init", "extra"},          {"init", "--colour", "red"},
  };
  for (const auto& args : errors) {
    Fails(args);
  }
  std::unique_ptr<Catalog> none;
  // Opening the node directory must fail with kNoSuchDevice after every refusal, which proves that
  // no refused init left a partial node behind.
  EXPECT_EQ(Catalog::Open(node_dir(), CatalogOptions(), &none).code, err::kNoSuchDevice)
      << "a rejected init must create nothing";
}

// Every command but init fails the same way when no node exists. Its one line names the node
// directory and the command that makes it.
TEST_F(NskfileTest, CommandsWithoutANodeSayHowToMakeOne) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"info", "*"},
                                               {"volume", "list"},
                                               {"create", "A"},
                                               {"print", "A"},
                                               {"purge", "A"},
                                               {"dup", "A", "B"}}) {
    const std::string line = Fails(args);
    EXPECT_NE(line.find(node_dir()), std::string::npos) << line;
    EXPECT_NE(line.find("nskfile init"), std::string::npos) << line;
  }
}

// Volume names are upper-cased and listed sorted. Adding a volume that exists, a name without $,
// or no name is refused, as are remove and a bare "volume".
TEST_F(NskfileTest, Volumes) {
  Init();
  EXPECT_EQ(Ok({"volume", "add", "$old", "$NEW"}), "added volume $OLD\nadded volume $NEW\n");
  EXPECT_EQ(Ok({"volume", "list"}), "$DATA\n$NEW\n$OLD\n$SYSTEM\n");
  Fails({"volume", "add", "$OLD"});
  Fails({"volume", "add", "OLD2"});
  Fails({"volume", "add"});
  Fails({"volume", "remove", "$OLD"});
  Fails({"volume"});
}

// The last field of --altkey is the alternate-key file number that the key points into. The plain
// info shows only the name. --detail shows the key specs and numbered altfiles in the order given.
// --json leaves out owner and security and doubles the backslash as JSON escaping requires.
TEST_F(NskfileTest, CreateWithEveryOptionAndShowIt) {
  Init();
  Ok({"volume", "add", "$OLD"});
  EXPECT_EQ(Ok({"create",    "$old.sales.orders",
                "--type",    "3",
                "--code",    "1200",
                "--altfile", "$OLD.SALES.ORDALT",
                "--altfile", "\\FAR.$X.Y.Z",
                "--altkey",  "AK:4:0:0",
                "--altkey",  "BK:6:10:1",
                "--altkey",  "CK:2:20:0",
                "--owner",   "sales.joe",
                "--secure",  "gogo"}),
            "created $OLD.SALES.ORDERS\n");
  EXPECT_EQ(Ok({"info", "$OLD.SALES.ORDERS"}), "$OLD.SALES.ORDERS\n");
  EXPECT_EQ(Ok({"info", "$OLD.*.*", "--detail"}),
            "$OLD.SALES.ORDERS  type 3  code 1200  owner SALES.JOE  secure GOGO  altkeys 3 "
            "AK:4:0:0 BK:6:10:1 CK:2:20:0  altfiles 2 (0, $OLD.SALES.ORDALT) (1, \\FAR.$X.Y.Z)\n");
  EXPECT_EQ(Ok({"info", "$old.sales.ord*", "--json"}),
            "{\"name\":\"$OLD.SALES.ORDERS\",\"type\":3,\"code\":1200,\"altkeys\":3,"
            "\"altfiles\":[\"$OLD.SALES.ORDALT\",\"\\\\FAR.$X.Y.Z\"]}\n");
}

// With NSK_DEFAULTS and NSK_USER empty, partial names fall into $DATA.USER and the owner is
// SUPER.SUPER. The type defaults to 3, the code to 0 and secure to AAAA. A head with altfiles but
// no --altkey gets one key for each file, AA for file 0 and AB for file 1. "inv.ordalt2" takes
// only the volume from the defaults.
TEST_F(NskfileTest, CreateDefaultsAndPartialNames) {
  Init();
  Ok({"create", "ordalt"});
  Ok({"create", "orders", "--altfile", "ordalt", "--altfile", "inv.ordalt2"});
  Ok({"create", "log", "--type", "2"});
  EXPECT_EQ(Ok({"info", "*", "--detail"}),
            "$DATA.USER.LOG  type 2  code 0  owner SUPER.SUPER  secure AAAA  altkeys 0  "
            "altfiles 0\n"
            "$DATA.USER.ORDALT  type 3  code 0  owner SUPER.SUPER  secure AAAA  altkeys 0  "
            "altfiles 0\n"
            "$DATA.USER.ORDERS  type 3  code 0  owner SUPER.SUPER  secure AAAA  altkeys 2 "
            "AA:4:0:0 AB:4:4:1  altfiles 2 (0, $DATA.USER.ORDALT) (1, $DATA.INV.ORDALT2)\n");

  // NSK_DEFAULTS and NSK_USER shape partial names and owners.
  const CommandResult r =
      Run({"create", "sales.x"}, {{"NSK_DEFAULTS", "$system.tools"}, {"NSK_USER", "ops.ann"}});
  // "sales.x" takes only its volume from NSK_DEFAULTS, so it lands in $SYSTEM.SALES.X and not
  // $SYSTEM.TOOLS.
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "created $SYSTEM.SALES.X\n");
  EXPECT_NE(Ok({"info", "$SYSTEM.*.*", "--detail"}).find("owner OPS.ANN"), std::string::npos);
}

// The hex digits, spaces ignored, are stored as exactly 9 bytes even though they are not a
// readable list. info --json then reports no keys and no altfiles, and adds a "damaged" field. An
// empty hex string stores an empty list.
TEST_F(NskfileTest, CreateRawAlternateKeyListKeepsEveryByte) {
  Init();
  Ok({"create", "bad", "--raw-altlist", "0100 4B41 0400 0000 00"});
  std::unique_ptr<Catalog> catalog = OpenCatalog();
  FileEntry entry;
  ASSERT_TRUE(catalog->GetFile("$DATA.USER.BAD", &entry).ok());
  EXPECT_EQ(entry.altlist, std::string("\x01\x00\x4B\x41\x04\x00\x00\x00\x00", 9));
  const std::string json = Ok({"info", "bad", "--json"});
  EXPECT_EQ(json.rfind("{\"name\":\"$DATA.USER.BAD\",\"type\":3,\"code\":0,\"altkeys\":0,"
                       "\"altfiles\":[],\"damaged\":",
                       0),
            0u)
      << json;
  Ok({"create", "empty", "--raw-altlist", ""});
  ASSERT_TRUE(catalog->GetFile("$DATA.USER.EMPTY", &entry).ok());
  EXPECT_EQ(entry.altlist, "");
}

// The file "exists" is made first so that creating it again is one of the refusals. The other
// refusals cover templates, incomplete or remote names, unknown volumes, bad numbers and key
// specs, --raw-altlist mixed with --altfile, and repeated or valueless options.
TEST_F(NskfileTest, CreateRejectsBadArguments) {
  Init();
  Ok({"create", "exists"});
  const std::vector<std::string> errors[] = {
      {"create"},
      {"create", "a", "b"},
      {"create", "a*"},
      {"create", "$DATA.SUB"},
      {"create", "\\FAR.$DATA.S.F"},
      {"create", "$NOVOL.S.F"},
      {"create", "exists"},
      {"create", "a", "--type", "4"},
      {"create", "a", "--type", "x"},
      {"create", "a", "--code", "65536"},
      {"create", "a", "--code", "-1"},
      {"create", "a", "--altkey", "AK:4:0:0"},  // no alternate-key file 0
      {"create", "a", "--altfile", "b", "--altkey", "A:4:0:0"},
      {"create", "a", "--altfile", "b", "--altkey", "AK:4:0"},
      {"create", "a", "--altfile", "b", "--altkey", "AK:x:0:0"},
      {"create", "a", "--altfile", "b*"},
      {"create", "a", "--altfile", "b", "--raw-altlist", "00"},
      {"create", "a", "--raw-altlist", "0"},
      {"create", "a", "--raw-altlist", "zz"},
      {"create", "a", "--type", "0", "--altfile", "b"},
      {"create", "a", "--owner", "JOE"},
      {"create", "a", "--secure", "AAA"},
      {"create", "a", "--secure", "AAAX"},
      {"create", "a", "--type"},
      {"create", "a", "--type", "1", "--type", "2"},
      {"create", "a", "--bogus"},
  };
  for (const auto& args : errors) Fails(args);
  // A label names at most 100 alternate-key files.
  std::vector<std::string> many = {"create", "a"};
  // Each pair adds one --altfile, so 101 files, one over the limit that the expected message
  // states.
  for (int i = 0; i < 101; ++i) {
    many.insert(many.end(), {"--altfile", "ALT" + std::to_string(i)});
  }
  EXPECT_NE(Fails(many).find("--altfile is given 101 times; a label names at most 100 alternate-key files"),
            std::string::npos);
  // After all the refusals above, only the file made at the start exists.
  EXPECT_EQ(Ok({"info", "*"}), "$DATA.USER.EXISTS\n");
  // Dropping the last "--altfile ALT100" pair leaves exactly 100, which must be accepted.
  many.resize(many.size() - 2);
  Ok(many);
}

// Each * in the target takes its part from the source, and copies are reported in sorted order.
// The label bytes, even FFFF, type, code, owner and security all come across unchanged. So the
// copied head still names $OLD.SALES.ORDALT: dup without --map-names rewrites no names.
TEST_F(NskfileTest, DupKeepsLabelsAndTakesStarPartsFromTheSource) {
  Init();
  Ok({"volume", "add", "$OLD", "$NEW"});
  Ok({"create", "$OLD.SALES.ORDERS", "--altfile", "$OLD.SALES.ORDALT", "--code", "7", "--owner",
      "SALES.JOE", "--secure", "OOOO"});
  Ok({"create", "$OLD.SALES.ORDALT"});
  Ok({"create", "$OLD.INV.PARTS", "--raw-altlist", "FFFF"});
  EXPECT_EQ(Ok({"dup", "$old.*.*", "$new.*.*"}),
            "copied $OLD.INV.PARTS to $NEW.INV.PARTS\n"
            "copied $OLD.SALES.ORDALT to $NEW.SALES.ORDALT\n"
            "copied $OLD.SALES.ORDERS to $NEW.SALES.ORDERS\n");
  std::unique_ptr<Catalog> catalog = OpenCatalog();
  for (const char* file : {"INV.PARTS", "SALES.ORDALT", "SALES.ORDERS"}) {
    FileEntry from, to;
    ASSERT_TRUE(catalog->GetFile(std::string("$OLD.") + file, &from).ok());
    ASSERT_TRUE(catalog->GetFile(std::string("$NEW.") + file, &to).ok());
    EXPECT_EQ(to.altlist, from.altlist) << file;
    EXPECT_EQ(to.file_type, from.file_type) << file;
    EXPECT_EQ(to.file_code, from.file_code) << file;
    EXPECT_EQ(to.owner, from.owner) << file;
    EXPECT_EQ(to.security, from.security) << file;
  }
  EXPECT_NE(Ok({"info", "$NEW.SALES.ORDERS", "--json"}).find("[\"$OLD.SALES.ORDALT\"]"),
            std::string::npos);

  // A literal part of the target replaces that part of the source name.
  EXPECT_EQ(Ok({"dup", "$OLD.SALES.ORDERS", "$NEW.*.COPY"}),
            "copied $OLD.SALES.ORDERS to $NEW.SALES.COPY\n");
  // A partial target is completed from the node defaults, here $DATA, and not from the source's
  // volume.
  EXPECT_EQ(Ok({"dup", "$OLD.INV.PARTS", "ARCHIVE.P1"}),
            "copied $OLD.INV.PARTS to $DATA.ARCHIVE.P1\n");
}

TEST_F(NskfileTest, DupRefusals) {
  Init();
  Ok({"volume", "add", "$OLD"});
  Ok({"create", "$OLD.S.A"});
  Ok({"create", "$OLD.S.B"});
  const std::vector<std::string> errors[] = {
      {"dup", "$OLD.S.*", "$DATA.S.ONE"},  // two sources, one target
      {"dup", "$OLD.S.A", "$NOVOL.*.*"},   // no such volume
      {"dup", "$OLD.S.A", "$OLD.S.B"},     // target exists
      {"dup", "$OLD.X.*", "$DATA.*.*"},    // nothing matches
      {"dup", "$OLD.S.A", "$DATA.S?.*"},   // a wild card other than a whole *
      {"dup", "$OLD.S.A", "$DATA"},       {"dup", "$OLD.S.A"},
  };
  for (const auto& args : errors) Fails(args);
  // No target file exists after the refusals, so no refused dup copied anything before failing.
  Fails({"info", "$DATA.*.*"});  // nothing was copied
}

// The O family: "O+" is O followed by digits only, as keymend reads it.
TEST_F(NskfileTest, EveryTemplateArgumentSelectsAsKeymendDoes) {
  Init();
  // Every altfile named here is missing, so check reports exactly the heads that its template
  // selects.
  for (const char* file : {"O", "O1", "O12", "OX", "OXY", "O1X"}) {
    Ok({"create", file, "--altfile", std::string("G") + file});
  }
  // O+ selects O, O1 and O12 but not OX, OXY or O1X. check exits 1 because it found problems, and
  // it lists each one on standard output.
  const CommandResult check = Run({"check", "O+"});
  EXPECT_EQ(check.exit_status, 1) << check.err;
  EXPECT_EQ(check.out,
            "$DATA.USER.O -> ALTFILE (0, $DATA.USER.GO): no such file\n"
            "$DATA.USER.O1 -> ALTFILE (0, $DATA.USER.GO1): no such file\n"
            "$DATA.USER.O12 -> ALTFILE (0, $DATA.USER.GO12): no such file\n");
  // This brace template selects O1 and O1X only, and dup copies them into subvolume COPY.
  EXPECT_EQ(Ok({"dup", "O{n}{..a}", "$DATA.COPY.*"}),
            "copied $DATA.USER.O1 to $DATA.COPY.O1\n"
            "copied $DATA.USER.O1X to $DATA.COPY.O1X\n");
  EXPECT_EQ(Ok({"purge", "O+"}),
            "purged $DATA.USER.O\npurged $DATA.USER.O1\npurged $DATA.USER.O12\n");
  EXPECT_EQ(Ok({"info", "$DATA.*.O*"}),
            "$DATA.COPY.O1\n$DATA.COPY.O1X\n$DATA.USER.O1X\n$DATA.USER.OX\n$DATA.USER.OXY\n");
  // The failure line quotes the template qualified and upper-cased, as it was matched.
  const std::string nothing = Fails({"purge", "o{n}"});
  EXPECT_NE(nothing.find("no file matches $DATA.USER.O{N}"), std::string::npos) << nothing;
}

// A part of dup's TO is a name or a whole "*"; no other wild card is read
// as one.
TEST_F(NskfileTest, DupTargetRefusesEveryOtherWildCard) {
  // Each refusal names the offending part and states the rule. The check at the end shows that no
  // copy was made.
  Init();
  Ok({"create", "A1"});
  const struct {
    const char* to;
    const char* says;
  } errors[] = {
      {"$DATA.S?.*", "has the wild card \"S?\""},
      {"$DATA.COPY.A+", "has the wild card \"A+\""},
      {"$DATA.COPY.A'", "has the wild card \"A'\""},
      {"$DATA.-.*", "has the wild card \"-\""},
      {"$DATA.COPY.{*}", "has a brace group"},
      {"$DATA.COPY", "must name volume, subvolume and file"},
  };
  for (const auto& e : errors) {
    const std::string line = Fails({"dup", "A1", e.to});
    EXPECT_NE(line.find(e.says), std::string::npos) << e.to << ": " << line;
    EXPECT_NE(line.find("a part of TO is a name or a whole *"), std::string::npos) << line;
  }
  EXPECT_EQ(Ok({"info", "*.*"}), "$DATA.USER.A1\n");
}

// A second purge of a* fails with "no file matches" because the first removed them all. info with
// no match, with a malformed template, with no template, or with both --detail and --json also
// fails.
TEST_F(NskfileTest, PurgeAndInfoOfNothing) {
  Init();
  Ok({"create", "a1"});
  Ok({"create", "a2"});
  Ok({"create", "b1"});
  EXPECT_EQ(Ok({"purge", "a*"}), "purged $DATA.USER.A1\npurged $DATA.USER.A2\n");
  EXPECT_EQ(Ok({"info", "*"}), "$DATA.USER.B1\n");
  const std::string line = Fails({"purge", "a*"});
  EXPECT_NE(line.find("no file matches $DATA.USER.A*"), std::string::npos) << line;
  Fails({"info", "a*"});
  Fails({"info", "$DATA.**X.Y.Z"});
  Fails({"info"});
  Fails({"info", "*", "--detail", "--json"});
}

// A failure line quotes what was typed; bytes that do not print, a
// terminal's escape sequence among them, are shown and never sent as they are.
TEST_F(NskfileTest, FailureLinesShowBytesThatDoNotPrint) {
  // The last case sends an escape sequence as the command name itself. Only a nonzero exit is
  // required here, and the byte must show as the text \x1B.
  Init();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"info", "O\x01\x1b[31m"}, {"create", "A\x1b]0;X\x07"},
        {"\x1b[2J"}}) {
    const CommandResult r = Run(args);
    EXPECT_NE(r.exit_status, 0);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x01'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\\x1B"), std::string::npos) << r.err;
  }
}

TEST_F(NskfileTest, PrintShowsTheRecordsOfAnEntrySequencedFile) {
  Init();
  Ok({"create", "log", "--type", "2"});
  Ok({"create", "keyed"});
  {
    // The block ends the catalog's lifetime before the binary reads the node.
    std::unique_ptr<Catalog> catalog = OpenCatalog();
    ASSERT_TRUE(catalog->AppendRecord("$DATA.USER.LOG", "first record").ok());
    ASSERT_TRUE(catalog->AppendRecord("$DATA.USER.LOG", "").ok());
    ASSERT_TRUE(catalog->AppendRecord("$DATA.USER.LOG", "third").ok());
  }
  // An empty record prints as an empty line.
  EXPECT_EQ(Ok({"print", "LOG"}), "first record\n\nthird\n");
  // "keyed" has the default type 3, so print refuses it; l* is refused because print takes one
  // file.
  EXPECT_NE(Fails({"print", "keyed"}).find("not an entry-sequenced file"), std::string::npos);
  // The store's own words for a missing file reach the user.
  EXPECT_NE(Fails({"print", "missing"}).find("no file $DATA.USER.MISSING"), std::string::npos);
  Fails({"print", "l*"});
}

TEST_F(NskfileTest, HelpAndUnknownCommands) {
  // Every subcommand's --help must begin with its own usage line. An unknown command and no
  // command at all both fail.
  EXPECT_NE(Ok({"--help"}).find("usage: nskfile COMMAND"), std::string::npos);
  for (const char* command : {"init", "volume", "create", "info", "dup", "purge", "print", "check",
                              "alter", "remap", "history", "undo"}) {
    EXPECT_EQ(Ok({command, "--help"}).rfind(std::string("usage: nskfile ") + command, 0), 0u)
        << command;
  }
  Fails({"frobnicate"});
  Fails({});
}

}  // namespace
}  // namespace nsk
