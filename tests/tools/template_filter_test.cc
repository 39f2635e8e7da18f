// TemplateFilter asked of names recorded in labels: the template read with
// any node allowed, the names with or without a node part.
#include <gtest/gtest.h>

#include <string>

#include "tools/template_search.h"

namespace nskfile {
namespace {

Node LocalNode() {
  Node node;  // no catalog: the filter reads names only
  node.defaults.node = "\\HOME";
  node.defaults.volume = "$DATA";
  node.defaults.subvolume = "SALES";
  return node;
}

TEST(TemplateFilterRecordedTest, NodePartsAsLabelsRecordThem) {
  struct Case {
    const char* template_text;
    const char* name;
    bool selected;
  };
  const Case kCases[] = {
      // No node part in the template: names of this node only.
      {"$DATA01.*.*", "$DATA01.SALES.ORDALT", true},
      {"$DATA01.*.*", "\\HOME.$DATA01.SALES.ORDALT", true},
      {"$DATA01.*.*", "\\REMOTE.$DATA01.SALES.ORDALT", false},
      {"$DATA01.*.*", "$data01.sales.ordalt", true},
      {"$DATA01.*.*", "$DATA02.SALES.ORDALT", false},
      // A node part: names of that node; this node's with or without one.
      {"\\REMOTE.$DATA01.*.*", "\\REMOTE.$DATA01.SALES.ORDALT", true},
      {"\\REMOTE.$DATA01.*.*", "$DATA01.SALES.ORDALT", false},
      {"\\HOME.$DATA01.*.*", "$DATA01.SALES.ORDALT", true},
      {"\\R*.$DATA01.*.*", "\\REMOTE.$DATA01.SALES.ORDALT", true},
      {"\\*.$DATA01.*.*", "$DATA01.SALES.ORDALT", true},
      // Extended wild cards and brace groups as the search reads them.
      {"$DATA01.SALES.ORD{nn}", "$DATA01.SALES.ORD12", true},
      {"$DATA01.SALES.ORD{nn}", "$DATA01.SALES.ORD1X", false},
      {"$DATA01.SALES.ORD?", "$DATA01.SALES.ORDA", true},
      {"$DATA01.SALES.ORD?", "$DATA01.SALES.ORDAB", false},
      // Partial templates are completed from the defaults.
      {"ORD*", "$DATA.SALES.ORDALT", true},
      {"ORD*", "$DATA.OTHER.ORDALT", false},
      // What is no full name is never selected.
      {"$*.*.*", "$DATA.SALES", false},
      {"$*.*.*", "$DATA.SALES.1BAD", false},
      {"$*.*.*", "", false},
  };
  const Node node = LocalNode();
  for (const Case& c : kCases) {
    TemplateFilter filter;
    ASSERT_EQ(filter.Set(node, c.template_text, TemplateFilter::Nodes::kAny), "")
        << c.template_text;
    EXPECT_EQ(filter.MatchesRecorded(c.name), c.selected) << c.template_text << " " << c.name;
  }
}

TEST(TemplateFilterRecordedTest, OnlyAnyNodeAcceptsAnotherNode) {
  const Node node = LocalNode();
  TemplateFilter filter;
  EXPECT_NE(filter.Set(node, "\\REMOTE.$DATA01.*.*"), "");
  EXPECT_EQ(filter.Set(node, "\\REMOTE.$DATA01.*.*", TemplateFilter::Nodes::kAny), "");
  EXPECT_NE(filter.Set(node, "$DATA01.{a", TemplateFilter::Nodes::kAny), "");
}

}  // namespace
}  // namespace nskfile
