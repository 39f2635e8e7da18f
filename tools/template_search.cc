#include "tools/template_search.h"

#include <cstdint>

#include "lib/filename_search.h"
#include "lib/string_match.h"
#include "lib/template_translate.h"
#include "nsk/format/names.h"
#include "nsk/process/platform.h"
#include "nsk/store/pattern.h"
#include "sys/guardian.h"
#include "sys/numbers.h"

namespace nskfile {
namespace {

// The platform behind the seam while one search runs, as the launcher
// installs it for keymend: the node's catalog and the tool's defaults. The
// search uses only names and the catalog; the user is never asked.
class InstalledPlatform {
 public:
  explicit InstalledPlatform(Node* node)
      : platform_(node->catalog.get(), Settings(*node)), previous_(sys::install(&platform_)) {}
  ~InstalledPlatform() { sys::install(previous_); }
  InstalledPlatform(const InstalledPlatform&) = delete;
  InstalledPlatform& operator=(const InstalledPlatform&) = delete;

 private:
  static nsk::ProcessSettings Settings(const Node& node) {
    nsk::ProcessSettings settings;
    settings.defaults = node.defaults;
    return settings;
  }

  nsk::Platform platform_;
  sys::Guardian* previous_;
};

// Which brace is out of place, for a template the translation refused
// with kBraceError: the first "{" inside a group, "}" outside one, or the
// group left open at the end, as the translation finds them.
std::string BraceFault(const std::string& text) {
  bool inside = false;
  for (char c : text) {
    if (c == '{') {
      if (inside) return "\"{\" inside a brace group; groups do not nest";
      inside = true;
    } else if (c == '}') {
      if (!inside) return "\"}\" outside a brace group";
      inside = false;
    }
  }
  return "a brace group is not closed";
}

// The line for a template the search refused with `error`.
std::string TemplateError(const Node& node, const std::string& text, int16_t error) {
  const std::string what = "template \"" + text + "\": ";
  switch (error) {
    case keymend::kBraceError:
      return what + BraceFault(text);
    case keymend::kPatternTooLong:
      return what + "too long for the search";
    case keymend::kBadGroupToken:
      return what + "a brace group may hold only a, n, ?, *, ..a, ..n and ..*";
    case keymend::kBadNameShape:
      return what +
             "not the shape of a file name: at most four parts, each of at most 8 characters "
             "(* not counted)";
    case sys::err::kIllegalName:
      return what + "not a legal file-name template";
    case sys::err::kBufferTooSmall:
      return what + "longer than a file name once completed from the defaults";
    case sys::err::kNoSuchDevice:
      return what + "names no file of this node " + node.defaults.node;
    default:
      return "the search for \"" + text + "\" failed with error " + std::to_string(error);
  }
}

// The template's length as the search takes it.
bool TemplateLength(const std::string& text, int16_t* length) {
  if (text.size() > INT16_MAX) return false;
  *length = static_cast<int16_t>(text.size());
  return true;
}

// `name` without its node part.
std::string WithoutNode(std::string name) {
  if (!name.empty() && name[0] == '\\') name.erase(0, name.find('.') + 1);
  return name;
}

}  // namespace

std::string ForEachSelectedFile(Node* node, const std::string& text,
                                const std::function<bool(const nsk::FileEntry&)>& visit) {
  int16_t length = 0;
  if (!TemplateLength(text, &length)) return TemplateError(*node, text, keymend::kPatternTooLong);
  InstalledPlatform platform(node);

  // As keymend's action loop starts and runs its search.
  int16_t searchid = 0;
  if (const int16_t e = keymend::NRX_FILENAME_FINDSTART_(&searchid, text.data(), length,
                                                         std::nullopt, sys::kDeviceTypeDisk);
      e != 0) {
    return TemplateError(*node, text, e);
  }
  std::string failure;
  for (;;) {
    char name[keymend::kSearchNameBytes];
    int16_t namelen = 0;
    const int16_t e =
        keymend::NRX_FILENAME_FINDNEXT_(searchid, name, keymend::kSearchNameBytes, &namelen,
                                        nullptr, std::nullopt, text.data(), length);
    if (e == sys::err::kEndOfFile) break;
    if (e != 0) {
      failure = TemplateError(*node, text, e);
      break;
    }
    // A template with a node part finds names with one; the catalog knows
    // its files without.
    const std::string found = WithoutNode(std::string(name, namelen));
    nsk::FileEntry entry;
    if (nsk::Error read = node->catalog->GetFile(found, &entry); !read.ok()) {
      if (read.code == sys::err::kNotFound) continue;  // purged since the search found it
      failure = Describe(read, "cannot read " + found);
      break;
    }
    if (!visit(entry)) break;
  }
  keymend::NRX_FILENAME_FINDFINISH_(searchid);
  return failure;
}

std::string BracesAsStars(const std::string& text) {
  std::string stand_in;
  bool inside = false;
  for (char c : text) {
    if (c == '{') {
      if (!inside) stand_in += '*';
      inside = true;
    } else if (c == '}') {
      inside = false;
    } else if (!inside) {
      stand_in += c;
    }
  }
  return stand_in;
}

std::string ShownTemplate(const Node& node, const std::string& text) {
  // The name rules know no brace groups: each stands in as one "*" while
  // the leading parts are completed, which are then put before the whole
  // template.
  const std::string stand_in = BracesAsStars(text);
  const nsk::NameRules rules(node.defaults);
  char full[64];
  int16_t length = 0;
  if (stand_in.empty() || stand_in.size() > 60 ||
      rules.Resolve(stand_in.data(), static_cast<int16_t>(stand_in.size()), full, sizeof full,
                    &length, {}, nullptr, {}, nullptr, {}, nullptr, {}) != 0) {
    return text;
  }
  const std::string resolved(full, length), upper = nsk::UpperCase(stand_in);
  if (resolved.size() < upper.size() ||
      resolved.compare(resolved.size() - upper.size(), upper.size(), upper) != 0) {
    return text;
  }
  return resolved.substr(0, resolved.size() - upper.size()) + nsk::UpperCase(text);
}

std::string TemplateFilter::Set(const Node& node, const std::string& text, Nodes nodes) {
  int16_t length = 0;
  if (!TemplateLength(text, &length)) return TemplateError(node, text, keymend::kPatternTooLong);
  const nsk::NameRules rules(node.defaults);

  // What NRX_FILENAME_FINDSTART_ hands the catalog's search, and how that
  // search reads it (nsk/store/search.cc).
  char system[keymend::kSearchSystemPatternBytes];
  int16_t system_length = 0;
  int16_t error =
      keymend::TranslateToSystem(text.data(), length, system, sizeof system, &system_length);
  if (error == 0 && system_length > 0) error = keymend::CheckSystemPattern(system, system_length);
  if (error != 0) return TemplateError(node, text, error);
  parts_ = nsk::FilePattern();
  node_prefix_.clear();
  pattern_node_.clear();
  local_node_ = nsk::UpperCase(node.defaults.node);
  if (system_length > 0) {
    std::string pattern_node;
    if (nsk::MakeFilePattern(system, system_length, rules, &parts_, &pattern_node) != 0) {
      return TemplateError(node, text, sys::err::kIllegalName);
    }
    if (!pattern_node.empty()) {
      pattern_node_ = nsk::UpperCase(pattern_node);
      if (nodes == Nodes::kLocal && !nsk::MatchPart(pattern_node_, local_node_)) {
        return TemplateError(node, text, sys::err::kNoSuchDevice);
      }
      node_prefix_ = local_node_ + ".";
    }
  }

  // What NRX_FILENAME_FINDNEXT_ matches the names against.
  char internal[keymend::kSearchInternalPatternBytes];
  int16_t internal_length = 0;
  error = keymend::TranslateToInternal(text.data(), length, internal, sizeof internal,
                                       &internal_length);
  if (error == 0) {
    error = rules.Resolve(internal, internal_length, internal, keymend::kSearchNameBytes,
                          &internal_length, {}, nullptr, {}, nullptr, {}, nullptr, {});
  }
  if (error != 0) return TemplateError(node, text, error);
  internal_.assign(internal, internal_length);
  return "";
}

bool TemplateFilter::MatchParts(const std::string& volume, const std::string& subvolume,
                                const std::string& file) const {
  return nsk::MatchPart(parts_.volume, volume) && nsk::MatchPart(parts_.subvolume, subvolume) &&
         nsk::MatchPart(parts_.file, file);
}

bool TemplateFilter::Matches(const std::string& name) const {
  nsk::NameParts parts;
  if (nsk::SplitName(name.data(), static_cast<int16_t>(name.size()), nsk::NameMode::kExact,
                     &parts) != 0 ||
      !MatchParts(parts.volume, parts.subvolume, parts.file)) {
    return false;
  }
  // The search names a file with the node part exactly when its pattern
  // has one.
  return MatchInternal(node_prefix_ + name);
}

bool TemplateFilter::MatchesRecorded(const std::string& name) const {
  nsk::NameParts parts;
  if (name.size() > INT16_MAX ||
      nsk::SplitName(name.data(), static_cast<int16_t>(name.size()), nsk::NameMode::kExact,
                     &parts) != 0 ||
      parts.volume.empty() || parts.subvolume.empty() || parts.file.empty()) {
    return false;
  }
  const std::string upper = nsk::UpperCase(parts.Join());
  const std::string node = parts.node.empty() ? local_node_ : nsk::UpperCase(parts.node);
  const bool local = node == local_node_;
  if (!MatchParts(nsk::UpperCase(parts.volume), nsk::UpperCase(parts.subvolume),
                  nsk::UpperCase(parts.file))) {
    return false;
  }
  if (pattern_node_.empty()) return local && MatchInternal(WithoutNode(upper));
  if (!nsk::MatchPart(pattern_node_, node)) return false;
  return MatchInternal(node + "." + WithoutNode(upper));
}

bool TemplateFilter::MatchInternal(std::string found) const {
  // The filter compares a name with a node part only with a pattern that
  // has one too.
  std::string pattern = internal_;
  const bool found_node = !found.empty() && found[0] == '\\';
  const bool pattern_node = !pattern.empty() && pattern[0] == '\\';
  if (found_node && !pattern_node) found = WithoutNode(found);
  if (pattern_node && !found_node) pattern = WithoutNode(pattern);
  return keymend::STRINGMATCHX(found.data(), static_cast<int16_t>(found.size()), pattern.data(),
                               static_cast<int16_t>(pattern.size()), std::nullopt,
                               -1) == keymend::kMatch;
}

}  // namespace nskfile
