// nskfile remap and dup --map-names end to end: the real binary on a node in
// a temporary directory, after a restore of $DATA01 to $NEW.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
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
using Labels = std::map<std::string, std::string>;

constexpr char kOrders[] = "$NEW.SALES.ORDERS";
constexpr char kCust[] = "$NEW.SALES.CUST";
const std::vector<std::string> kOrdersFiles = {"$DATA01.SALES.ORDALT", "$DATA01.SALEIDX.ORDIDX",
                                               "\\REMOTE.$DATA01.SALES.ORDFAR"};

class RemapTest : public ::testing::Test {
 protected:
  CommandResult Run(std::vector<std::string> args, Env env = {}) {
    args.insert(args.begin(), keymend::testing::kNskfile);
    env.emplace("NSK_ROOT", dir_.path() + "/node");
    env.emplace("NSK_DEFAULTS", "");
    env.emplace("NSK_USER", "");
    return RunCommand(args, env, dir_.path());
  }

  std::string Ok(const std::vector<std::string>& args, Env env = {}) {
    const CommandResult r = Run(args, env);
    EXPECT_EQ(r.exit_status, 0) << args[0] << ": " << r.err;
    EXPECT_EQ(r.err, "") << args[0];
    return r.out;
  }

  // Runs a command that must fail with `status` and one line on standard
  // error, writing nothing else; returns that line.
  std::string Fails(const std::vector<std::string>& args, int status) {
    const CommandResult r = Run(args);
    EXPECT_EQ(r.exit_status, status) << args[0] << " " << args[1];
    EXPECT_EQ(r.out, "") << args[1];
    EXPECT_EQ(r.err.rfind("nskfile " + args[0] + ": ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
    return r.err;
  }

  // Head files in $DATA01.SALES whose alternate-key files are in SALES, in
  // SALEIDX and on \REMOTE, each of this node's in place.
  void MakeSales() {
    Ok({"init", "--node", "\\HOME", "--defaults", "$DATA01.SALES"});
    Ok({"volume", "add", "$NEW"});
    std::vector<std::string> orders = {"create", "ORDERS"};
    for (const std::string& file : kOrdersFiles) orders.insert(orders.end(), {"--altfile", file});
    Ok(orders);
    Ok({"create", "CUST", "--altfile", "CUSTALT"});
    Ok({"create", "LOG", "--type", "2"});
    for (const char* file : {"ORDALT", "SALEIDX.ORDIDX", "CUSTALT"}) Ok({"create", file});
  }

  // Items 100 to 104 of every file of the node, by name.
  Labels StoredLabels() {
    std::unique_ptr<Catalog> catalog;
    EXPECT_TRUE(Catalog::Open(dir_.path() + "/node", CatalogOptions(), &catalog).ok());
    Labels labels;
    EXPECT_TRUE(catalog
                    ->ForEachFile("$*.*.*",
                                  [&labels](const FileEntry& entry) {
                                    labels[entry.name] = entry.altlist;
                                    return true;
                                  })
                    .ok());
    return labels;
  }

  std::vector<std::string> StoredFiles(const std::string& name) {
    AltKeyList list;
    EXPECT_EQ(DecodeAltKeyList(StoredLabels()[name], &list), "") << name;
    return list.files;
  }

  size_t RunCount() {
    std::unique_ptr<Catalog> catalog;
    EXPECT_TRUE(Catalog::Open(dir_.path() + "/node", CatalogOptions(), &catalog).ok());
    std::vector<JournalRun> runs;
    EXPECT_TRUE(catalog->ListRuns(&runs).ok());
    return runs.size();
  }

  ScopedTempDir dir_;
};

TEST_F(RemapTest, AfterARestoreMapsTheLocalNamesAndUndoPutsThemBack) {
  MakeSales();
  Ok({"dup", "$DATA01.*.*", "$NEW.*.*"});
  const Labels restored = StoredLabels();
  const std::vector<std::string> remap = {"remap", "$NEW.*.*", "--map", "$DATA01.*.*=$NEW.*.*"};

  std::vector<std::string> listonly = remap;
  listonly.push_back("--listonly");
  const std::string planned = Ok(listonly);
  EXPECT_EQ(planned,
            "$NEW.SALES.CUST . . . . . . . . . . .  to be modified\n"
            "    $DATA01.SALES.CUSTALT -> $NEW.SALES.CUSTALT\n"
            "$NEW.SALES.ORDERS . . . . . . . . . .  to be modified\n"
            "    $DATA01.SALES.ORDALT -> $NEW.SALES.ORDALT\n"
            "    $DATA01.SALEIDX.ORDIDX -> $NEW.SALEIDX.ORDIDX\n"
            "remap: 2 labels to be changed, 0 OK, 0 in error\n");
  EXPECT_EQ(StoredLabels(), restored);

  // The real run does what --listonly said.
  const size_t runs_before = RunCount();
  std::string done = planned;
  for (size_t at; (at = done.find("to be modified")) != std::string::npos;) {
    done.replace(at, 14, "modified");
  }
  done.replace(done.find("remap: "), std::string::npos, "");
  const std::string out = Ok(remap);
  ASSERT_EQ(out.substr(0, done.size()), done);
  const std::string run = std::to_string(runs_before + 1);
  EXPECT_EQ(out.substr(done.size()), "remap: 2 labels changed, 0 OK, 0 in error; run " + run +
                                         ", nskfile undo " + run + " puts them back\n");
  EXPECT_EQ(StoredFiles(kOrders),
            (std::vector<std::string>{"$NEW.SALES.ORDALT", "$NEW.SALEIDX.ORDIDX",
                                      "\\REMOTE.$DATA01.SALES.ORDFAR"}));
  EXPECT_EQ(StoredFiles(kCust), std::vector<std::string>{"$NEW.SALES.CUSTALT"});
  EXPECT_EQ(StoredFiles("$DATA01.SALES.ORDERS"), kOrdersFiles);  // the originals stay
  EXPECT_EQ(Run({"check", "$NEW.*.*"}).out,
            "$NEW.SALES.ORDERS -> ALTFILE (2, \\REMOTE.$DATA01.SALES.ORDFAR): another node\n");

  // Again: nothing left to do, and no run.
  EXPECT_EQ(Ok(remap),
            "$NEW.SALES.CUST . . . . . . . . . . .  OK\n"
            "$NEW.SALES.ORDERS . . . . . . . . . .  OK\n"
            "remap: 0 labels changed, 2 OK, 0 in error\n");
  EXPECT_EQ(Ok({"history", "--run", "last"}),
            "$NEW.SALES.CUST: $DATA01.SALES.CUSTALT -> $NEW.SALES.CUSTALT\n"
            "$NEW.SALES.ORDERS: $DATA01.SALES.ORDALT, $DATA01.SALEIDX.ORDIDX, "
            "\\REMOTE.$DATA01.SALES.ORDFAR -> $NEW.SALES.ORDALT, $NEW.SALEIDX.ORDIDX, "
            "\\REMOTE.$DATA01.SALES.ORDFAR\n");
  Ok({"undo", "last"});
  EXPECT_EQ(StoredLabels(), restored);
}

TEST_F(RemapTest, JsonGivesEachHeadFileAndTheCounts) {
  MakeSales();
  Ok({"dup", "$DATA01.SALES.CUST", "$NEW.*.*"});
  const CommandResult r = Run({"remap", "$NEW.*.*", "--map", "$DATA01.*.*=$NEW.*.*", "--json"});
  EXPECT_EQ(r.exit_status, 3);  // $NEW.SALES.CUSTALT was not copied
  EXPECT_EQ(r.out,
            "{\"file\":\"$NEW.SALES.CUST\",\"outcome\":\"modified\",\"error\":0,\"changes\":["
            "{\"old\":\"$DATA01.SALES.CUSTALT\",\"new\":\"$NEW.SALES.CUSTALT\","
            "\"mark\":\"no such file\"}]}\n"
            "{\"changed\":1,\"ok\":0,\"in_error\":0,\"listonly\":false,\"run\":" +
                std::to_string(RunCount()) + "}\n");
}

// Each new name is looked up; one that names no key-sequenced file of this
// node gives exit status 3, so that `remap --listonly && remap` stops.
TEST_F(RemapTest, NewNamesThatPointAtNothingAreMarked) {
  MakeSales();
  Ok({"create", "$NEW.SALES.ORDALT", "--type", "2"});
  const std::vector<std::string> remap = {"remap", "$DATA01.SALES.ORDERS",
                                          "--map", "$DATA01.SALES.*=$NEW.*.*",
                                          "--map", "\\REMOTE.$DATA01.*.*=\\FAR.$*.*.*"};
  const char* const kExpected =
      "$DATA01.SALES.ORDERS. . . . . . . . .  %s\n"
      "    $DATA01.SALES.ORDALT -> $NEW.SALES.ORDALT  (not key-sequenced)\n"
      "    \\REMOTE.$DATA01.SALES.ORDFAR -> \\FAR.$DATA01.SALES.ORDFAR  (another node)\n";
  for (const char* outcome : {"to be modified", "modified"}) {
    std::vector<std::string> args = remap;
    if (std::string(outcome) == "to be modified") args.push_back("--listonly");
    const CommandResult r = Run(args);
    EXPECT_EQ(r.exit_status, 3) << r.err;
    char expected[512];
    std::snprintf(expected, sizeof expected, kExpected, outcome);
    EXPECT_EQ(r.out.substr(0, r.out.rfind("remap: ")), expected);
  }
  // Another node's name alone is no reason for 3.
  Ok({"remap", "$DATA01.SALES.CUST", "--map", "$DATA01.SALES.CUSTALT=\\FAR.$DATA01.SALES.*"});
}

TEST_F(RemapTest, HeadFilesInErrorAreReportedAndTheRestGoOn) {
  MakeSales();
  Ok({"create", "DAMAGED", "--raw-altlist", "0100 4B41 0400 0000 0000 0000 0000"});
  Ok({"create", "TWICE", "--altfile", "$DATA01.SALES.A", "--altfile", "$NEW.SALES.A"});
  Ok({"create", "GUARDED", "--altfile", "GONE", "--owner", "SALES.JOE", "--secure", "AOAA"});
  const std::vector<std::string> remap = {"remap", "$DATA01.SALES.*", "--map",
                                          "$DATA01.*.*=$NEW.*.*"};
  const Labels before = StoredLabels();
  const std::string expected =
      "$DATA01.SALES.CUST. . . . . . . . . .  %s\n"
      "    $DATA01.SALES.CUSTALT -> $NEW.SALES.CUSTALT  (no such file)\n"
      "$DATA01.SALES.DAMAGED . . . . . . . .   in error: 59\n"
      "$DATA01.SALES.GUARDED . . . . . . . .   in error: 48\n"
      "    $DATA01.SALES.GONE -> $NEW.SALES.GONE  (no such file)\n"
      "$DATA01.SALES.ORDERS. . . . . . . . .  %s\n"
      "    $DATA01.SALES.ORDALT -> $NEW.SALES.ORDALT  (no such file)\n"
      "    $DATA01.SALEIDX.ORDIDX -> $NEW.SALEIDX.ORDIDX  (no such file)\n"
      "$DATA01.SALES.TWICE . . . . . . . . .   in error: 21\n"
      "    $DATA01.SALES.A -> $NEW.SALES.A  (named twice)\n"
      "remap: 2 labels %s, 0 OK, 3 in error";
  std::vector<std::string> listonly = remap;
  listonly.push_back("--listonly");
  for (const auto& [args, outcome, counted] :
       {std::tuple{listonly, "to be modified", "to be changed"},
        std::tuple{remap, "modified", "changed"}}) {
    const CommandResult r = Run(args, {{"NSK_USER", "SALES.EVE"}});
    EXPECT_EQ(r.exit_status, 1) << r.err;
    char want[2048];
    std::snprintf(want, sizeof want, expected.c_str(), outcome, outcome, counted);
    EXPECT_EQ(r.out.substr(0, std::strlen(want)), want);
  }
  const Labels after = StoredLabels();
  for (const char* untouched :
       {"$DATA01.SALES.DAMAGED", "$DATA01.SALES.GUARDED", "$DATA01.SALES.TWICE"}) {
    EXPECT_EQ(after.at(untouched), before.at(untouched)) << untouched;
  }
  EXPECT_NE(after.at("$DATA01.SALES.ORDERS"), before.at("$DATA01.SALES.ORDERS"));
}

// A rule, a template or a user that is refused stops remap before anything is
// read or written: exit status 2 and one line.
TEST_F(RemapTest, RefusalsWriteNothing) {
  MakeSales();
  const struct {
    std::vector<std::string> args;
    const char* says;
  } kRefusals[] = {
      {{"remap", "$DATA01.*.*"}, "give at least one --map FROM=TO"},
      {{"remap", "$DATA01.*.*", "--map", "$DATA01.*.*"}, "--map \"$DATA01.*.*\": give FROM=TO"},
      {{"remap", "$DATA01.*.*", "--map", "$DATA01.*.*=$NEW.*.*", "--map", "$X.*.*=$Y.S?.*"},
       "--map \"$X.*.*=$Y.S?.*\": the target \"$Y.S?.*\" has the wild card \"S?\""},
      {{"remap", "$DATA01.*.*", "--map", "$DATA01.*.*=$DATA01.*.*"}, "onto itself"},
      {{"remap", "$DATA01.{a", "--map", "$DATA01.*.*=$NEW.*.*"}, "not closed"},
      {{"remap", "$DATA01.X.*", "--map", "$DATA01.*.*=$NEW.*.*"}, "no file matches $DATA01.X.*"},
  };
  const Labels before = StoredLabels();
  const size_t runs = RunCount();
  for (const auto& refusal : kRefusals) {
    const std::string line = Fails(refusal.args, 2);
    EXPECT_NE(line.find(refusal.says), std::string::npos) << line;
  }
  EXPECT_EQ(StoredLabels(), before);
  EXPECT_EQ(RunCount(), runs);
}

// ---- dup --map-names ----------------------------------------------------------

TEST_F(RemapTest, DupMapsTheCopiesNamesByItsOwnRuleThenTheOthers) {
  MakeSales();
  EXPECT_EQ(Ok({"dup", "$DATA01.SALES.*", "$NEW.*.*", "--map-names", "--map",
                "$DATA01.SALEIDX.*=$NEW.SALES.*"}),
            "copied $DATA01.SALES.CUST to $NEW.SALES.CUST\n"
            "    $DATA01.SALES.CUSTALT -> $NEW.SALES.CUSTALT\n"
            "copied $DATA01.SALES.CUSTALT to $NEW.SALES.CUSTALT\n"
            "copied $DATA01.SALES.LOG to $NEW.SALES.LOG\n"
            "copied $DATA01.SALES.ORDALT to $NEW.SALES.ORDALT\n"
            "copied $DATA01.SALES.ORDERS to $NEW.SALES.ORDERS\n"
            "    $DATA01.SALES.ORDALT -> $NEW.SALES.ORDALT\n"
            "    $DATA01.SALEIDX.ORDIDX -> $NEW.SALES.ORDIDX\n");
  EXPECT_EQ(StoredFiles(kOrders),
            (std::vector<std::string>{"$NEW.SALES.ORDALT", "$NEW.SALES.ORDIDX",
                                      "\\REMOTE.$DATA01.SALES.ORDFAR"}));
  EXPECT_EQ(StoredFiles("$DATA01.SALES.ORDERS"), kOrdersFiles);

  // Without --map: dup's own rule alone; the whole volume, as a restore.
  Ok({"volume", "add", "$NEW2"});
  Ok({"dup", "$DATA01.*.*", "$NEW2.*.*", "--map-names"});
  EXPECT_EQ(StoredFiles("$NEW2.SALES.ORDERS"),
            (std::vector<std::string>{"$NEW2.SALES.ORDALT", "$NEW2.SALEIDX.ORDIDX",
                                      "\\REMOTE.$DATA01.SALES.ORDFAR"}));
  EXPECT_EQ(Run({"check", "$NEW2.*.*"}).out,
            "$NEW2.SALES.ORDERS -> ALTFILE (2, \\REMOTE.$DATA01.SALES.ORDFAR): another node\n");
}

TEST_F(RemapTest, DupRefusesEveryCopyWhenOneLabelCannotBeMapped) {
  MakeSales();
  Ok({"create", "TWICE", "--altfile", "$DATA01.SALES.A", "--altfile", "$NEW.SALES.A"});
  const Labels before = StoredLabels();
  const struct {
    std::vector<std::string> args;
    const char* says;
  } kRefusals[] = {
      {{"dup", "$DATA01.SALES.*", "$NEW.*.*", "--map", "$X.*.*=$Y.*.*"}, "--map-names"},
      {{"dup", "$DATA01.SALES.*", "$NEW.*.*", "--map-names"},
       "the names of $DATA01.SALES.TWICE cannot be mapped: it would name $NEW.SALES.A twice; "
       "nothing copied"},
      {{"dup", "$DATA01.SALES.*", "$NEW.*.*", "--map-names", "--map", "$X.*.*=$X.*.*"},
       "onto itself"},
  };
  for (const auto& refusal : kRefusals) {
    const std::string line = Fails(refusal.args, 1);
    EXPECT_NE(line.find(refusal.says), std::string::npos) << line;
  }
  Ok({"create", "DAMAGED", "--raw-altlist", "0100"});
  EXPECT_NE(Fails({"dup", "$DATA01.SALES.D*", "$NEW.*.*", "--map-names"}, 1).find("damaged"),
            std::string::npos);
  EXPECT_EQ(StoredLabels().count("$NEW.SALES.CUST"), 0u);
  EXPECT_EQ(StoredLabels().size(), before.size() + 1);
}

}  // namespace
}  // namespace nsk
