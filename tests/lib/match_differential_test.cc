// The bounded matchers against the plain backtracking they must agree with,
// written here straight from its rules: compare from the right ends, a run
// token takes the fewest characters first, "-" and "+" stop growing at the
// first character not of their class. Only its result, match or not, is
// compared.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>

#include "lib/string_match.h"

namespace keymend {
namespace {

bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool Digit(char c) { return c >= '0' && c <= '9'; }

struct OutOfSteps {};

class NaiveMatcher {
 public:
  NaiveMatcher(const std::string& text, const std::string& pattern, bool either_case, bool extended,
               long budget)
      : t_(text), p_(pattern), either_case_(either_case), extended_(extended), budget_(budget) {}

  // True on a match; throws OutOfSteps when the budget runs out.
  bool Matches() { return MATCH(static_cast<int>(t_.size()), static_cast<int>(p_.size())) == 0; }

 private:
  bool IsRun(char c) const { return c == '*' || (extended_ && (c == '-' || c == '+')); }

  int MATCH(int i, int j) {
    for (;;) {
      if (--budget_ < 0) throw OutOfSteps{};
      if (j == 0) return i;
      const char p = p_[j - 1];
      if (IsRun(p)) {
        int last = 0;
        for (int n = i;; --n) {
          last = MATCH(n, j - 1);
          if (last == 0) return 0;
          if (n == 0) break;
          if (p == '-' && !Letter(t_[n - 1])) break;
          if (p == '+' && !Digit(t_[n - 1])) break;
        }
        return last;
      }
      if (i == 0) return j;
      const char t = t_[i - 1];
      bool same = p == '?' || t == p;
      if (!same && either_case_ && Letter(t) && Letter(p) && (t - p == 0x20 || p - t == 0x20)) {
        same = true;
      }
      if (!same && extended_ && ((p == '\'' && Letter(t)) || (p == '~' && Digit(t)))) {
        same = true;
      }
      if (!same) return j;
      --i;
      --j;
    }
  }

  const std::string& t_;
  const std::string& p_;
  bool either_case_;
  bool extended_;
  long budget_;
};

constexpr long kBudget = 200000;

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  int Below(int n) { return static_cast<int>(random_() % n); }

  // Text in runs of one kind of character, up to `max_run` long, so that
  // letter and digit runs of some length occur; it includes the wild-card
  // characters themselves.
  std::string Text(int max_length, int max_run = 6) {
    static const std::string kinds[] = {"aAbBzZ", "0159", ".$\\", "*-+?'~", "\xE9\x7F{"};
    std::string text;
    const int length = Below(max_length + 1);
    while (static_cast<int>(text.size()) < length) {
      const std::string& kind = kinds[Below(5)];
      for (int run = 1 + Below(max_run); run > 0 && static_cast<int>(text.size()) < length; --run) {
        text += kind[Below(static_cast<int>(kind.size()))];
      }
    }
    return text;
  }

  // A pattern drawn from `text` (characters replaced by a wild card or by
  // the other case, stretches by a run token, runs put in), or made up
  // freely.
  std::string Pattern(const std::string& text, bool extended, int max_length) {
    const std::string runs = extended ? "*-+" : "*";
    const std::string ones = extended ? "?'~" : "?";
    std::string pattern;
    if (Below(2) == 0) {
      for (size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (Below(10) == 0) {
          // A stretch taken by one run token of a class that fits it.
          const size_t end = std::min(text.size(), k + 1 + Below(40));
          bool letters = true;
          bool digits = true;
          for (size_t m = k; m < end; ++m) {
            letters = letters && Letter(text[m]);
            digits = digits && Digit(text[m]);
          }
          pattern += !extended || Below(3) == 0 ? '*' : letters ? '-' : digits ? '+' : '*';
          k = end - 1;
          continue;
        }
        switch (Below(9)) {
          case 0:
            pattern += ones[Below(static_cast<int>(ones.size()))];
            break;
          case 1:
            pattern += runs[Below(static_cast<int>(runs.size()))];
            break;
          case 2:
            pattern += runs[Below(static_cast<int>(runs.size()))];
            pattern += c;
            break;
          case 3:
            pattern += Letter(c) ? static_cast<char>(c ^ 0x20) : c;
            break;
          case 4:
            break;  // dropped: usually no match
          default:
            pattern += c;
        }
      }
      return pattern;
    }
    static const std::string plain = "aAbZ09.$\xE9";
    const int length = Below(max_length + 1);
    for (int k = 0; k < length; ++k) {
      switch (Below(3)) {
        case 0:
          pattern += runs[Below(static_cast<int>(runs.size()))];
          break;
        case 1:
          pattern += ones[Below(static_cast<int>(ones.size()))];
          break;
        default:
          pattern += plain[Below(static_cast<int>(plain.size()))];
      }
    }
    return pattern;
  }

 private:
  std::mt19937 random_;
};

int16_t Bounded(const std::string& text, const std::string& pattern, bool either_case,
                bool extended) {
  const std::optional<int16_t> casesensitive =
      either_case ? std::nullopt : std::optional<int16_t>(1);
  const int16_t textlen = static_cast<int16_t>(text.size());
  const int16_t patternlen = static_cast<int16_t>(pattern.size());
  return extended
             ? STRINGMATCHX(text.data(), textlen, pattern.data(), patternlen, casesensitive, -1)
             : STRINGMATCH(text.data(), textlen, pattern.data(), patternlen, casesensitive);
}

std::string Show(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x" + std::to_string(c);
    }
  }
  return "[" + out + "]";
}

// A size regime of random cases, and how often the generator must give
// each answer there for the comparison to mean something.
struct Regime {
  const char* name;
  unsigned seeds[2];  // for STRINGMATCH, STRINGMATCHX
  int rounds;
  int text_length;
  int text_run;
  int pattern_length;
  long budget;
  int min_compared;
  int match_share;     // more than compared / match_share cases match
  int mismatch_share;  // and more than compared / mismatch_share do not; 0: unchecked
};

const Regime kRegimes[] = {
    {.name = "ShortInputs",
     .seeds = {7, 11},
     .rounds = 30000,
     .text_length = 12,
     .text_run = 6,
     .pattern_length = 10,
     .budget = kBudget,
     .min_compared = 29000,
     .match_share = 10,
     .mismatch_share = 10},
    // Texts long enough to span several 64-bit words of the row method, with
    // letter and digit runs long enough to cross from one word into the next.
    {.name = "LongerInputs",
     .seeds = {19, 23},
     .rounds = 3000,
     .text_length = 300,
     .text_run = 80,
     .pattern_length = 12,
     .budget = kBudget / 10,
     .min_compared = 2000,
     .match_share = 20,
     .mismatch_share = 0},
};

// Names the regime where gtest shows the parameter.
void PrintTo(const Regime& regime, std::ostream* os) { *os << regime.name; }

// A regime, and whether STRINGMATCHX (true) or STRINGMATCH is compared.
class MatchRegimeTest : public ::testing::TestWithParam<std::tuple<Regime, bool>> {};

TEST_P(MatchRegimeTest, AgreesWithBacktracking) {
  const auto& [regime, extended] = GetParam();
  Generator generate(regime.seeds[extended]);
  int compared = 0;
  int matched = 0;
  for (int round = 0; round < regime.rounds; ++round) {
    const std::string text = generate.Text(regime.text_length, regime.text_run);
    const std::string pattern = generate.Pattern(text, extended, regime.pattern_length);
    const bool either_case = generate.Below(2) == 0;
    bool expected;
    try {
      expected = NaiveMatcher(text, pattern, either_case, extended, regime.budget).Matches();
    } catch (const OutOfSteps&) {
      continue;
    }
    ++compared;
    matched += expected;
    ASSERT_EQ(Bounded(text, pattern, either_case, extended), expected ? 2 : 0)
        << (extended ? "STRINGMATCHX " : "STRINGMATCH ") << Show(text) << " against "
        << Show(pattern) << (either_case ? "" : " case-sensitive");
  }
  // The generator must give both answers often enough to mean something.
  EXPECT_GT(compared, regime.min_compared);
  EXPECT_GT(matched, compared / regime.match_share);
  if (regime.mismatch_share != 0) {
    EXPECT_LT(matched, compared - compared / regime.mismatch_share);
  }
}

INSTANTIATE_TEST_SUITE_P(MatchDifferential, MatchRegimeTest,
                         ::testing::Combine(::testing::ValuesIn(kRegimes), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Regime, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_STRINGMATCHX" : "_STRINGMATCH");
                         });

// Texts beyond what the memo takes, with a single run token.
TEST(MatchDifferentialTest, RowMethodAgreesOnVeryLongTexts) {
  Generator generate(31);
  for (int round = 0; round < 40; ++round) {
    const bool extended = round % 2 == 1;
    std::string text = generate.Text(40);
    text.insert(0, 20000, round % 4 < 2 ? 'a' : '7');
    const std::string runs = extended ? "*-+" : "*";
    std::string pattern = generate.Pattern(text.substr(0, 6), extended, 0);
    pattern += runs[generate.Below(static_cast<int>(runs.size()))];
    pattern += generate.Pattern(text.substr(text.size() - 8), extended, 0);
    std::string single;  // keep one run token only
    bool seen = false;
    for (char c : pattern) {
      const bool run = c == '*' || (extended && (c == '-' || c == '+'));
      if (run && seen) continue;
      seen = seen || run;
      single += c;
    }
    bool expected;
    try {
      expected = NaiveMatcher(text, single, true, extended, 10 * kBudget).Matches();
    } catch (const OutOfSteps&) {
      continue;
    }
    EXPECT_EQ(Bounded(text, single, true, extended), expected ? 2 : 0) << Show(single);
  }
}

}  // namespace
}  // namespace keymend
