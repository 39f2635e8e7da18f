// The rules FROM=TO of remap and dup --map-names, read and applied to names
// as labels record them; and a label's list mapped by them.
#include "tools/name_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nsk/format/alt_key_list.h"
#include "tools/mapped_label.h"

namespace nskfile {
namespace {

Node HomeNode() {
  Node node;  // no catalog: rules read names only
  node.defaults.node = "\\HOME";
  node.defaults.volume = "$DATA";
  node.defaults.subvolume = "SALES";
  return node;
}

TEST(NameMapTest, TheFirstRuleThatMatchesMapsTheName) {
  struct Case {
    std::vector<const char*> rules;
    const char* recorded;
    const char* mapped;  // "": stays as recorded
  };
  const Case kCases[] = {
      // FROM without a node part: names of this node, with its part or none.
      {{"$DATA01.*.*=$NEW.*.*"}, "$DATA01.SALES.ORDALT", "$NEW.SALES.ORDALT"},
      {{"$DATA01.*.*=$NEW.*.*"}, "\\HOME.$DATA01.SALES.ORDALT", "$NEW.SALES.ORDALT"},
      {{"$DATA01.*.*=$NEW.*.*"}, "$data01.sales.ordalt", "$NEW.SALES.ORDALT"},
      {{"$DATA01.*.*=$NEW.*.*"}, "\\REMOTE.$DATA01.SALES.ORDALT", ""},
      {{"$DATA01.*.*=$NEW.*.*"}, "$DATA02.SALES.ORDALT", ""},
      {{"$DATA01.*.*=$NEW.*.*"}, "$DATA01.SALES.1BAD", ""},
      // Literal parts of TO, and TO completed from the defaults.
      {{"$DATA01.SALES.*=$NEW.IDX.*"}, "$DATA01.SALES.ORDALT", "$NEW.IDX.ORDALT"},
      {{"$DATA01.*.*=*.*"}, "$DATA01.OTHER.ORDALT", "$DATA.OTHER.ORDALT"},
      {{"$DATA01.SALES.ORDALT=ORDIDX"}, "$DATA01.SALES.ORDALT", "$DATA.SALES.ORDIDX"},
      // Node parts: TO's, kept by \*, or brought home by none.
      {{"$DATA01.*.*=\\FAR.$NEW.*.*"}, "$DATA01.SALES.A", "\\FAR.$NEW.SALES.A"},
      {{"\\*.$DATA01.*.*=\\*.$NEW.*.*"}, "\\REMOTE.$DATA01.SALES.A", "\\REMOTE.$NEW.SALES.A"},
      {{"\\*.$DATA01.*.*=\\*.$NEW.*.*"}, "$DATA01.SALES.A", "$NEW.SALES.A"},
      {{"\\REMOTE.$DATA01.*.*=$DATA01.*.*"}, "\\REMOTE.$DATA01.SALES.A", "$DATA01.SALES.A"},
      {{"\\REMOTE.$DATA01.*.*=$DATA01.*.*"}, "$DATA01.SALES.A", ""},
      {{"\\*.$DATA01.*.*=\\FAR.$*.*.*"}, "\\REMOTE.$DATA01.SALES.A", "\\FAR.$DATA01.SALES.A"},
      // keymend's wild cards and brace groups in FROM.
      {{"$DATA01.S{nn}.*=$NEW.*.*"}, "$DATA01.S12.A", "$NEW.S12.A"},
      {{"$DATA01.S{nn}.*=$NEW.*.*"}, "$DATA01.SX.A", ""},
      {{"$DATA01.*.O+=$NEW.*.*"}, "$DATA01.SALES.O12", "$NEW.SALES.O12"},
      {{"$DATA01.*.O+=$NEW.*.*"}, "$DATA01.SALES.OX", ""},
      // The first rule that matches decides, also when it leaves the name
      // as it is; the recorded bytes stay then.
      {{"$DATA01.SALES.*=$A.*.*", "$DATA01.*.*=$B.*.*"}, "$DATA01.SALES.X", "$A.SALES.X"},
      {{"$DATA01.SALES.*=$A.*.*", "$DATA01.*.*=$B.*.*"}, "$DATA01.OTHER.X", "$B.OTHER.X"},
      {{"$DATA01.*.X=$DATA01.SALES.X", "$DATA01.*.*=$B.*.*"}, "$DATA01.SALES.X", ""},
      {{"$DATA01.*.X=$DATA01.SALES.X", "$DATA01.*.*=$B.*.*"}, "\\HOME.$DATA01.SALES.X", ""},
      {{"$DATA01.*.X=$DATA01.SALES.X", "$DATA01.*.*=$B.*.*"}, "$DATA01.IDX.X", "$DATA01.SALES.X"},
  };
  const Node node = HomeNode();
  for (const Case& c : kCases) {
    NameMap map(node);
    for (const char* rule : c.rules) ASSERT_EQ(map.AddOption(rule), "") << rule;
    std::string mapped = "untouched";
    const bool changed = map.Map(c.recorded, &mapped);
    EXPECT_EQ(changed ? mapped : "", c.mapped) << c.rules[0] << " " << c.recorded;
    if (!changed) {
      EXPECT_EQ(mapped, "untouched") << c.recorded;
    }
  }
}

TEST(NameMapTest, RefusedRulesSayWhichAndWhy) {
  const struct {
    const char* rule;
    const char* says;
  } kErrors[] = {
      {"$DATA01.*.*", "give FROM=TO"},
      {"=$NEW.*.*", "give FROM=TO"},
      {"$DATA01.*.*=", "give FROM=TO"},
      {"$DATA01.{a=$NEW.*.*", "a brace group is not closed"},
      {"$DATA01.**X.Y.Z=$NEW.*.*", "template"},
      {"$DATA01.*.*=$NEW.S?.*", "has the wild card \"S?\""},
      {"$DATA01.*.*=$NEW.*.A+", "has the wild card \"A+\""},
      {"$DATA01.*.*=$NEW.{a}.*", "has a brace group"},
      {"$DATA01.*.*=\\R*.$NEW.*.*", "has the wild card \"\\R*\""},
      {"$DATA01.*.*=$NEW", "must name volume, subvolume and file"},
      {"$DATA01.*.*=$NEW.*.*=X", "is not a legal file name"},
      // Rules that map every name they match onto itself.
      {"$DATA01.*.*=$DATA01.*.*", "onto itself"},
      {"$DATA01.*.*=$*.*.*", "onto itself"},
      {"$data01.SALES.*=$DATA01.*.*", "onto itself"},
      {"$DATA.SALES.ORDALT=ORDALT", "onto itself"},
      {"\\HOME.$DATA01.*.*=$DATA01.*.*", "onto itself"},
      {"$DATA01.*.*=\\HOME.$DATA01.*.*", "onto itself"},
      {"\\*.$DATA01.*.*=\\*.$DATA01.*.*", "onto itself"},
      {"\\REMOTE.$DATA01.*.*=\\REMOTE.$DATA01.*.*", "onto itself"},
  };
  const Node node = HomeNode();
  for (const auto& e : kErrors) {
    NameMap map(node);
    const std::string line = map.AddOption(e.rule);
    EXPECT_EQ(line.rfind(std::string("--map \"") + e.rule + "\": ", 0), 0u) << line;
    EXPECT_NE(line.find(e.says), std::string::npos) << e.rule << ": " << line;
    EXPECT_TRUE(map.empty()) << e.rule;
  }
  // Near misses of the rule onto itself are rules.
  for (const char* rule : {"\\*.$DATA01.*.*=$DATA01.*.*", "$DATA01.S*.*=$DATA01.SALES.*",
                           "$DATA01.{a}.*=$DATA01.A.*", "$DATA01.SALES.ORDALT=ORDALT"}) {
    NameMap map(node);
    EXPECT_EQ(map.AddOption(rule), "") << rule;
  }
}

// A list of one key per file, as the labels of the end-to-end tests hold.
std::string Label(const std::vector<std::string>& files, size_t keys = 0) {
  nsk::AltKeyList list;
  for (size_t i = 0; i < (keys == 0 ? files.size() : keys); ++i) {
    nsk::AltKey key;
    key.specifier = static_cast<int16_t>('K' << 8 | 'A');
    key.length = 4;
    key.file_number = static_cast<int16_t>(i % 100);
    list.keys.push_back(key);
  }
  list.files = files;
  return nsk::EncodeAltKeyList(list);
}

TEST(MappedLabelTest, WhatKeepsAMappedListFromBeingWritten) {
  const Node node = HomeNode();
  NameMap map(node);
  ASSERT_EQ(map.AddOption("$OLD.*.*=$NEW.*.*"), "");
  MappedLabel label;

  // Only the names change, and only those the rules change.
  const std::string stored = Label({"$OLD.S.A", "\\REMOTE.$OLD.S.B", "$NEW.S.C"});
  MapLabel(map, stored, &label);
  EXPECT_EQ(label.fault, 0) << label.why;
  ASSERT_EQ(label.changes.size(), 1u);
  EXPECT_EQ(label.changes[0].number, 0u);
  EXPECT_EQ(label.bytes, Label({"$NEW.S.A", "\\REMOTE.$OLD.S.B", "$NEW.S.C"}));

  // A changed name that lands on one the list names already.
  MapLabel(map, Label({"$OLD.S.A", "\\HOME.$NEW.S.A", "$OLD.S.B"}), &label);
  EXPECT_EQ(label.fault, 21);
  ASSERT_EQ(label.changes.size(), 2u);
  EXPECT_TRUE(label.changes[0].named_twice);
  EXPECT_FALSE(label.changes[1].named_twice);
  EXPECT_NE(label.why.find("twice"), std::string::npos) << label.why;

  // A name recorded twice before is not the mapping's doing.
  MapLabel(map, Label({"$OLD.S.A", "$NEW.S.B", "$new.s.b"}), &label);
  EXPECT_EQ(label.fault, 0) << label.why;

  // Past the limits of a label, and damaged.
  std::vector<std::string> many;
  for (int i = 0; i < 101; ++i) many.push_back("$OLD.S.F" + std::to_string(i));
  MapLabel(map, Label(many, 1), &label);
  EXPECT_EQ(label.fault, 21);
  EXPECT_NE(label.why.find("101"), std::string::npos) << label.why;
  MapLabel(map, stored.substr(0, stored.size() - 1), &label);
  EXPECT_EQ(label.fault, 59);
  EXPECT_NE(label.damage, "");
  EXPECT_FALSE(label.changed());

  // A list the rules leave as it is has no fault, whatever it passes.
  NameMap none(node);
  ASSERT_EQ(none.AddOption("$ELSE.*.*=$NEW.*.*"), "");
  MapLabel(none, Label(many, 1), &label);
  EXPECT_EQ(label.fault, 0);
  EXPECT_FALSE(label.changed());
}

}  // namespace
}  // namespace nskfile
