#include "tools/name_map.h"

#include <algorithm>
#include <utility>

#include "nsk/format/alt_key_list.h"
#include "tools/template_search.h"

namespace nskfile {
namespace {

// True when the rule `from`=`to` gives every name it matches back as it
// was (see name_map.h). A part of FROM that is no plain name (a wild card,
// a brace group) never equals a part of TO, which holds none.
bool MapsOntoItself(const Node& node, const std::string& from, const NameTarget& to) {
  nsk::NameParts parts;
  if (!FullWildName(node, BracesAsStars(from), &parts).empty()) return false;
  const std::string local = nsk::UpperCase(node.defaults.node);
  const std::string from_node = parts.node.empty() ? local : parts.node;
  const std::string to_node = to.node.empty() ? local : to.node;
  if (to.node != "*" && to_node != from_node) return false;
  const std::pair<const std::string&, const std::string&> pairs[] = {
      {to.volume, parts.volume}, {to.subvolume, parts.subvolume}, {to.file, parts.file}};
  return std::all_of(std::begin(pairs), std::end(pairs),
                     [](const auto& p) { return p.first == "*" || p.first == p.second; });
}

}  // namespace

std::string NameTarget::NameFor(const nsk::NameParts& old) const {
  nsk::NameParts name;
  name.node = node == "*" ? old.node : node;
  name.volume = volume == "*" ? old.volume : volume;
  name.subvolume = subvolume == "*" ? old.subvolume : subvolume;
  name.file = file == "*" ? old.file : file;
  return name.Join();
}

std::string ReadTarget(const Node& node, const std::string& text, TargetNodes nodes,
                       NameTarget* to) {
  const std::string rule =
      std::string(": a part of TO is a name or a whole *, which ") +
      (nodes == TargetNodes::kThisNode ? "each source name fills" : "each name it maps fills");
  if (text.find_first_of("{}") != std::string::npos) {
    return "the target \"" + text + "\" has a brace group" + rule;
  }
  nsk::NameParts parts;
  if (std::string bad = FullWildName(node, text, &parts); !bad.empty()) return bad;
  if (nodes == TargetNodes::kThisNode) {
    if (!parts.node.empty() && parts.node != nsk::UpperCase(node.defaults.node)) {
      return "the target " + parts.Join() + " is not on this node " + node.defaults.node;
    }
    parts.node.clear();
  }
  if (parts.volume.empty() || parts.subvolume.empty() || parts.file.empty()) {
    return "the target \"" + text + "\" must name volume, subvolume and file" + rule;
  }
  // A whole "*" is written "\*" for the node and "$*" for the volume.
  const std::pair<std::string*, char> named[] = {
      {&parts.node, '\\'}, {&parts.volume, '$'}, {&parts.subvolume, 0}, {&parts.file, 0}};
  for (const auto& [part, prefix] : named) {
    const std::string whole_star = prefix == 0 ? "*" : std::string(1, prefix) + "*";
    if (*part == whole_star) {
      *part = "*";
      continue;
    }
    if (part->empty() || nsk::IsLegalPart(*part, prefix, nsk::NameMode::kExact)) continue;
    const bool wild = std::any_of(part->begin(), part->end(), nsk::IsWildCard);
    return "the target \"" + text + "\" " +
           (wild ? "has the wild card \"" + *part + "\"" : "must name volume, subvolume and file") +
           rule;
  }
  to->node = parts.node;
  to->volume = parts.volume;
  to->subvolume = parts.subvolume;
  to->file = parts.file;
  return "";
}

std::string NameMap::AddRule(const std::string& from, const NameTarget& to) {
  Rule rule;
  if (std::string bad = rule.from.Set(node_, from, TemplateFilter::Nodes::kAny); !bad.empty()) {
    return bad;
  }
  rule.to = to;
  rules_.push_back(std::move(rule));
  return "";
}

std::string NameMap::AddOption(const std::string& text) {
  const std::string said = "--map \"" + text + "\": ";
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return said + "give FROM=TO";
  const std::string from = text.substr(0, equals);
  const std::string to_text = text.substr(equals + 1);
  if (from.empty() || to_text.empty()) {
    return said + "give FROM=TO, a template and the name it maps to";
  }
  // FROM is checked first, as it is read first.
  TemplateFilter from_check;
  if (std::string bad = from_check.Set(node_, from, TemplateFilter::Nodes::kAny); !bad.empty()) {
    return said + bad;
  }
  NameTarget to;
  if (std::string bad = ReadTarget(node_, to_text, TargetNodes::kAny, &to); !bad.empty()) {
    return said + bad;
  }
  if (MapsOntoItself(node_, from, to)) {
    return said + "it maps every name it matches onto itself";
  }
  rules_.push_back(Rule{std::move(from_check), std::move(to)});
  return "";
}

bool NameMap::Map(const std::string& recorded, std::string* mapped) const {
  for (const Rule& rule : rules_) {
    if (!rule.from.MatchesRecorded(recorded)) continue;
    // The first rule that matches decides, also when it changes nothing.
    nsk::NameParts old;
    nsk::SplitName(recorded.data(), static_cast<int16_t>(recorded.size()), nsk::NameMode::kExact,
                   &old);
    for (std::string* part : {&old.node, &old.volume, &old.subvolume, &old.file}) {
      *part = nsk::UpperCase(*part);
    }
    std::string name = rule.to.NameFor(old);
    if (nsk::AltFileIdentity(name, local_node()) == nsk::AltFileIdentity(recorded, local_node())) {
      return false;
    }
    *mapped = std::move(name);
    return true;
  }
  return false;
}

}  // namespace nskfile
