/*
 * Builds file-level search patterns from a partial name and matches, prefixes and rewrites the
 * per-part patterns. MakeFilePattern completes the text through NameRules and splits it in wild
 * mode. It then fills any missing subvolume or file part with "*". MatchPart tests one part
 * against a name with a table of reachable text positions. LiteralPrefix, IsLiteral and GlobOf
 * read the same wild-card classes as MatchPart, so all of them agree on which characters are wild.
 */
#include "nsk/store/pattern.h"

#include <vector>

namespace nsk {
namespace {

// Only ASCII a to z are raised; every other byte, including non-ASCII ones, is returned as it is.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsRun(char c) { return c == '*' || c == '-' || c == '+'; }
bool IsOne(char c) { return c == '?' || c == '\'' || c == '~'; }

}  // namespace

int16_t MakeFilePattern(const char* text, int16_t length, const NameRules& rules,
                        FilePattern* pattern, std::string* node) {
  char resolved[128];
  int16_t resolved_length = 0;
  // Both checks return before anything is written, so on failure *pattern and *node keep their old
  // values.
  if (length <= 0 || length > 60) return err::kIllegalName;
  if (rules.Resolve(text, length, resolved, sizeof resolved, &resolved_length, {}, nullptr, {},
                    nullptr, {}, nullptr, {}) != 0) {
    return err::kIllegalName;
  }
  NameParts parts;
  // A pattern must at least name a volume; only the subvolume and file parts may be widened to
  // "*".
  if (SplitName(resolved, resolved_length, NameMode::kWild, &parts) != 0 || parts.volume.empty()) {
    return err::kIllegalName;
  }
  pattern->volume = parts.volume;
  pattern->subvolume = parts.subvolume.empty() ? "*" : parts.subvolume;
  pattern->file = parts.file.empty() ? "*" : parts.file;
  *node = parts.node;
  return err::kNone;
}

bool MatchPart(std::string_view pattern, std::string_view text) {
  // matched[j]: the pattern read so far matches the first j characters.
  std::vector<bool> matched(text.size() + 1, false);
  matched[0] = true;
  for (char p : pattern) {
    std::vector<bool> next(text.size() + 1, false);
    // A run may cover zero or more characters, so next[j] is true when any position up to j was
    // already reached.
    if (IsRun(p)) {
      bool any = false;
      for (size_t j = 0; j <= text.size(); ++j) {
        any = any || matched[j];
        next[j] = any;
      }
    } else {
      // Any other character uses up exactly one text character, moving each reached j to j+1. For
      // pattern "A*" and text "AB": after 'A', only position 1 is reached; after '*', positions 1
      // and 2 are, so the match succeeds.
      for (size_t j = 0; j < text.size(); ++j) {
        if (matched[j] && (IsOne(p) || Upper(p) == Upper(text[j]))) next[j + 1] = true;
      }
    }
    matched.swap(next);
  }
  return matched[text.size()];
}

std::string LiteralPrefix(std::string_view pattern) {
  std::string out;
  for (char c : pattern) {
    if (IsRun(c) || IsOne(c)) break;
    out += Upper(c);
  }
  return out;
}

bool IsLiteral(std::string_view pattern) { return LiteralPrefix(pattern).size() == pattern.size(); }

std::string GlobOf(std::string_view pattern) {
  std::string out;
  for (char c : pattern) {
    if (IsRun(c)) {
      // Adjacent runs fold into one "*", so "*-+" becomes "*"; this matches the same names.
      if (out.empty() || out.back() != '*') out += '*';
    } else if (IsOne(c)) {
      out += '?';
    } else {
      out += Upper(c);
    }
  }
  return out;
}

}  // namespace nsk
