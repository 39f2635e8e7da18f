#include "nsk/format/names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace nsk {
namespace {

const NameRules kRules(NameDefaults{"\\HOME", "$DATA", "USER"});

// Each helper returns the error and puts the result in *out ("" on error
// when nothing was written, since *out starts as the sentinel "<none>").
int16_t Resolve(const std::string& partial, std::string* out, const char* defaults = nullptr,
                int16_t maxlen = 64) {
  char buf[64];
  std::memset(buf, '#', sizeof buf);
  int16_t len = -7;
  const int16_t e =
      kRules.Resolve(partial.data(), static_cast<int16_t>(partial.size()), buf, maxlen, &len, {},
                     nullptr, {}, nullptr, {}, defaults,
                     defaults ? std::optional<int16_t>(std::strlen(defaults)) : std::nullopt);
  *out = len == -7 ? "<none>" : std::string(buf, len);
  if (len == -7 && buf[0] != '#') *out = "<written>";
  return e;
}

int16_t Decompose(const std::string& name, int16_t level, std::optional<int16_t> options,
                  std::string* out, int16_t maxlen = 64) {
  char buf[64];
  int16_t len = -7;
  const int16_t e = kRules.Decompose(name.data(), static_cast<int16_t>(name.size()), buf, maxlen,
                                     &len, level, options, {});
  *out = len == -7 ? "<none>" : std::string(buf, len);
  return e;
}

// Edits `name` in place with the piece at level 1, options 2 (unless
// given); *out is the name afterwards, as the buffer and length say.
int16_t Edit(const std::string& name, const std::string& piece, std::string* out, int16_t level = 1,
             std::optional<int16_t> options = 2, int16_t maxlen = 36) {
  char buf[64];
  std::memcpy(buf, name.data(), name.size());
  int16_t len = static_cast<int16_t>(name.size());
  const int16_t e = kRules.Edit(buf, maxlen, &len, piece.data(), static_cast<int16_t>(piece.size()),
                                level, options, {});
  *out = std::string(buf, len);
  return e;
}

// The rules of the tables below: the defaults of the reference's examples.
// The process's node is never added to a name.
const NameRules kRef(NameDefaults{"\\SYS", "$VOL", "SUB"});

enum Proc { kDecompose, kEdit, kResolve };

// One call of a name procedure of kRef. `name` is the file name (the
// partial name of RESOLVE), `piece` EDIT's piece or RESOLVE's defaults
// (nullptr: not passed).
struct Call {
  Proc proc;
  const char* name;
  const char* piece;
  int16_t level;
  std::optional<int16_t> options;
  std::optional<int16_t> subpart = {};
  int16_t maxlen = 40;
};

std::string Describe(const Call& c) {
  static const char* const kProcs[] = {"DECOMPOSE", "EDIT", "RESOLVE"};
  std::string out = std::string(kProcs[c.proc]) + " " + c.name;
  if (c.piece != nullptr) out += std::string(" piece ") + c.piece;
  out += " level " + std::to_string(c.level);
  if (c.options) out += " options " + std::to_string(*c.options);
  if (c.subpart) out += " subpart " + std::to_string(*c.subpart);
  return out;
}

// The result of the call, or "error N" when it fails; "error N, output
// written" when it fails and yet changed an output.
std::string Outcome(const Call& c) {
  char buf[64];
  std::memset(buf, '#', sizeof buf);
  const int16_t name_length = static_cast<int16_t>(std::strlen(c.name));
  const int16_t piece_length = c.piece ? static_cast<int16_t>(std::strlen(c.piece)) : 0;
  int16_t len = -7;
  int16_t e = 0;
  switch (c.proc) {
    case kDecompose:
      e = kRef.Decompose(c.name, name_length, buf, c.maxlen, &len, c.level, c.options, c.subpart);
      break;
    case kEdit:
      std::memcpy(buf, c.name, static_cast<size_t>(name_length));
      len = name_length;
      e = kRef.Edit(buf, c.maxlen, &len, c.piece, piece_length, c.level, c.options, c.subpart);
      break;
    case kResolve:
      e = kRef.Resolve(c.name, name_length, buf, c.maxlen, &len, c.options, nullptr, {}, nullptr,
                       {}, c.piece, c.piece ? std::optional<int16_t>(piece_length) : std::nullopt);
      break;
  }
  if (e == 0) return std::string(buf, static_cast<size_t>(len));
  const std::string error = "error " + std::to_string(e);
  const bool untouched = c.proc == kEdit ? std::string(buf, static_cast<size_t>(len)) == c.name
                                         : len == -7 && buf[0] == '#';
  return untouched ? error : error + ", output written";
}

// The example rows the Guardian procedure reference publishes for the name
// procedures, with its defaults \SYS.$VOL.SUB and two choices of the
// platform applied: the process's node is not added (\SYS.$VOL is $VOL
// here), and names come back in upper case.
TEST(NameRulesTest, ReferenceExamples) {
  struct Row {
    Call call;
    const char* result;
  } rows[] = {
      {{kDecompose, "$a.b.c", nullptr, 0, {}}, "$A"},
      {{kDecompose, "$a.b.c", nullptr, 0, 1}, "$A.B.C"},  // include suffix
      {{kDecompose, "f", nullptr, 0, {}}, "$VOL"},
      {{kDecompose, "f", nullptr, 0, 1}, "$VOL.SUB.F"},
      {{kDecompose, "f", nullptr, 0, 2}, "$VOL"},  // include prefix
      {{kEdit, "$a.b.c", "*", 1, {}}, "$A.*.C"},
      {{kEdit, "$a.b.c", "*", 1, 1}, "$A.*"},  // remove suffix
      {{kEdit, "$s", "#mfile", 1, {}}, "$S.#MFILE"},
      {{kEdit, "f", "x", 1, {}}, "X.F"},
      {{kEdit, "f", "$x", 0, {}}, "$X.SUB.F"},
      {{kEdit, "f", "\\s", -1, {}}, "\\S.$VOL.SUB.F"},
      {{kResolve, "f", nullptr, 0, {}}, "$VOL.SUB.F"},
      {{kResolve, "f", nullptr, 0, 2}, "$VOL.F"},  // a single part is a subvolume
  };
  for (const Row& r : rows) EXPECT_EQ(r.result, Outcome(r.call)) << Describe(r.call);
}

// Every level with every options value, on a full name, a partial name and
// a pattern. DECOMPOSE options: 1 include suffix, 2 include prefix, 4 no
// defaults.
TEST(NameRulesTest, DecomposeEveryLevelAndOptions) {
  struct Row {
    int16_t level;
    int16_t options;
    const char* full;     // of \n.$v.s.f
    const char* partial;  // of s.f
    const char* pattern;  // of $a*.b?.*
  } rows[] = {
      {-1, 0, "\\N", "", ""},
      {-1, 1, "\\N.$V.S.F", "$VOL.S.F", "$A*.B?.*"},  // no node: the suffix alone
      {-1, 2, "\\N", "", ""},
      {-1, 3, "\\N.$V.S.F", "$VOL.S.F", "$A*.B?.*"},
      {-1, 4, "\\N", "", ""},
      {-1, 5, "\\N.$V.S.F", "S.F", "$A*.B?.*"},
      {-1, 6, "\\N", "", ""},
      {-1, 7, "\\N.$V.S.F", "S.F", "$A*.B?.*"},
      {0, 0, "$V", "$VOL", "$A*"},
      {0, 1, "$V.S.F", "$VOL.S.F", "$A*.B?.*"},
      {0, 2, "\\N.$V", "$VOL", "$A*"},
      {0, 3, "\\N.$V.S.F", "$VOL.S.F", "$A*.B?.*"},
      {0, 4, "$V", "", "$A*"},  // no defaults: the partial name has no volume
      {0, 5, "$V.S.F", "", "$A*.B?.*"},
      {0, 6, "\\N.$V", "", "$A*"},
      {0, 7, "\\N.$V.S.F", "", "$A*.B?.*"},
      {1, 0, "S", "S", "B?"},
      {1, 1, "S.F", "S.F", "B?.*"},
      {1, 2, "\\N.$V.S", "$VOL.S", "$A*.B?"},
      {1, 3, "\\N.$V.S.F", "$VOL.S.F", "$A*.B?.*"},
      {1, 4, "S", "S", "B?"},
      {1, 5, "S.F", "S.F", "B?.*"},
      {1, 6, "\\N.$V.S", "S", "$A*.B?"},
      {1, 7, "\\N.$V.S.F", "S.F", "$A*.B?.*"},
      {2, 0, "F", "F", "*"},
      {2, 1, "F", "F", "*"},
      {2, 2, "\\N.$V.S.F", "$VOL.S.F", "$A*.B?.*"},
      {2, 3, "\\N.$V.S.F", "$VOL.S.F", "$A*.B?.*"},
      {2, 4, "F", "F", "*"},
      {2, 5, "F", "F", "*"},
      {2, 6, "\\N.$V.S.F", "S.F", "$A*.B?.*"},
      {2, 7, "\\N.$V.S.F", "S.F", "$A*.B?.*"},
  };
  for (const Row& r : rows) {
    for (auto [name, result] : {std::pair{"\\n.$v.s.f", r.full}, std::pair{"s.f", r.partial},
                                std::pair{"$a*.b?.*", r.pattern}}) {
      const Call call{kDecompose, name, nullptr, r.level, r.options};
      EXPECT_EQ(result, Outcome(call)) << Describe(call);
    }
  }
}

// EDIT options: 1 remove suffix, 2 remove prefix. The piece replaces the
// part at the level and what the options remove; what the result then
// lacks between its first and last part is implied by the defaults.
TEST(NameRulesTest, EditEveryLevelAndOptions) {
  struct Row {
    int16_t level;
    int16_t options;
    const char* piece;
    const char* full;     // of \n.$v.s.f
    const char* partial;  // of s.f
    const char* pattern;  // of $a*.b?.*
  } rows[] = {
      {-1, 0, "\\x", "\\X.$V.S.F", "\\X.$VOL.S.F", "\\X.$A*.B?.*"},
      {-1, 1, "\\x.$y", "\\X.$Y", "\\X.$Y", "\\X.$Y"},
      {-1, 2, "\\x", "\\X.$V.S.F", "\\X.$VOL.S.F", "\\X.$A*.B?.*"},
      {-1, 3, "\\x.$y.t.g", "\\X.$Y.T.G", "\\X.$Y.T.G", "\\X.$Y.T.G"},
      {0, 0, "$y", "\\N.$Y.S.F", "$Y.S.F", "$Y.B?.*"},
      {0, 1, "$y.t", "\\N.$Y.T", "$Y.T", "$Y.T"},
      {0, 2, "$y", "$Y.S.F", "$Y.S.F", "$Y.B?.*"},  // the node goes
      {0, 3, "$y.t.g", "$Y.T.G", "$Y.T.G", "$Y.T.G"},
      {1, 0, "t", "\\N.$V.T.F", "T.F", "$A*.T.*"},
      {1, 1, "t", "\\N.$V.T", "$VOL.T", "$A*.T"},  // a subvolume keeps its volume
      {1, 2, "$y.t", "$Y.T.F", "$Y.T.F", "$Y.T.*"},
      {1, 3, "t.g", "$VOL.T.G", "T.G", "$VOL.T.G"},
      {2, 0, "g", "\\N.$V.S.G", "S.G", "$A*.B?.G"},
      {2, 1, "g?", "\\N.$V.S.G?", "S.G?", "$A*.B?.G?"},
      {2, 2, "t.g", "$VOL.T.G", "T.G", "$VOL.T.G"},
      {2, 3, "g", "$VOL.SUB.G", "SUB.G", "$VOL.SUB.G"},
  };
  for (const Row& r : rows) {
    for (auto [name, result] : {std::pair{"\\n.$v.s.f", r.full}, std::pair{"s.f", r.partial},
                                std::pair{"$a*.b?.*", r.pattern}}) {
      const Call call{kEdit, name, r.piece, r.level, r.options};
      EXPECT_EQ(result, Outcome(call)) << Describe(call);
    }
  }
}

// An empty piece deletes the section; implied parts close a gap it leaves.
TEST(NameRulesTest, EditDeletes) {
  struct Row {
    Call call;
    const char* result;
  } rows[] = {
      {{kEdit, "$a.b.c", "", 2, {}}, "$A.B"},
      {{kEdit, "$a.b.c", "", 1, {}}, "$A.SUB.C"},
      {{kEdit, "$a.b.c", "", 1, 1}, "$A"},
      {{kEdit, "\\n.$a.b.c", "", 0, 2}, "B.C"},
      {{kEdit, "\\n.$a.b.c", "", -1, {}}, "$A.B.C"},
      {{kEdit, "f", "", 2, {}}, "error 13"},  // nothing left
  };
  for (const Row& r : rows) EXPECT_EQ(r.result, Outcome(r.call)) << Describe(r.call);
}

// RESOLVE options: 2 a single part is a subvolume; 256 the name must name
// a file (error 14 for a subvolume, unless 2); 512 "$vol.x" is a file in the
// default subvolume (unless 2). Upper case (1), LDEVs (4) and DEFINEs (8 to
// 128) change nothing here.
TEST(NameRulesTest, ResolveEveryOptions) {
  struct Row {
    int16_t options;
    const char* full;     // of \n.$v.s.f
    const char* partial;  // of f
    const char* pattern;  // of $a*.b?
  } rows[] = {
      {0, "\\N.$V.S.F", "$VOL.SUB.F", "$A*.B?"},    {1, "\\N.$V.S.F", "$VOL.SUB.F", "$A*.B?"},
      {2, "\\N.$V.S.F", "$VOL.F", "$A*.B?"},        {4, "\\N.$V.S.F", "$VOL.SUB.F", "$A*.B?"},
      {0xF8, "\\N.$V.S.F", "$VOL.SUB.F", "$A*.B?"}, {256, "\\N.$V.S.F", "$VOL.SUB.F", "error 14"},
      {258, "\\N.$V.S.F", "$VOL.F", "$A*.B?"},      {512, "\\N.$V.S.F", "$VOL.SUB.F", "$A*.SUB.B?"},
      {514, "\\N.$V.S.F", "$VOL.F", "$A*.B?"},      {768, "\\N.$V.S.F", "$VOL.SUB.F", "$A*.SUB.B?"},
  };
  for (const Row& r : rows) {
    for (auto [name, result] : {std::pair{"\\n.$v.s.f", r.full}, std::pair{"f", r.partial},
                                std::pair{"$a*.b?", r.pattern}}) {
      const Call call{kResolve, name, nullptr, 0, r.options};
      EXPECT_EQ(result, Outcome(call)) << Describe(call);
    }
  }
}

// Errors write no output: the piece and its length, the edited name and its
// length, the full name and its length stay as they were.
TEST(NameRulesTest, ErrorsLeaveTheOutputs) {
  struct Row {
    Call call;
    const char* result;
  } rows[] = {
      {{kDecompose, "$v..f", nullptr, 0, {}}, "error 13"},
      {{kDecompose, "$v.s.f{", nullptr, 0, {}}, "error 13"},
      {{kDecompose, "$v.s.f", nullptr, 3, {}}, "error 590"},
      {{kDecompose, "$v.s.f", nullptr, -2, {}}, "error 590"},
      {{kDecompose, "$v.s.f", nullptr, 0, 8}, "error 590"},  // a reserved bit
      {{kDecompose, "$v.s.f", nullptr, 0, -1}, "error 590"},
      {{kDecompose, "$v.s.f", nullptr, 1, {}, 2}, "error 590"},  // subpart off level 0
      {{kDecompose, "$v.s.f", nullptr, 0, 1, 4}, "error 590"},   // subpart with suffix
      {{kDecompose, "$v.s.f", nullptr, 0, {}, 5}, "error 590"},
      {{kDecompose, "f", nullptr, 0, 1, {}, 9}, "error 563"},  // "$VOL.SUB.F" is 10
      {{kDecompose, "f", nullptr, 0, 1, {}, 10}, "$VOL.SUB.F"},
      {{kEdit, "$v..f", "x", 1, {}}, "error 13"},
      {{kEdit, "$v.s.f", "$1", 0, {}}, "error 13"},
      {{kEdit, "$v.s.f", "x.y", 1, {}}, "error 13"},   // wider than the section
      {{kEdit, "$v.s.f", "$y.t", 2, {}}, "error 13"},  // left of the section
      {{kEdit, "$v.s.f", "x", 0, {}}, "error 13"},     // a volume needs its $
      {{kEdit, "$v.s.f", "#q", 1, {}}, "error 13"},    // a qualifier must be last
      {{kEdit, "$v.s.f", "\\n.t", -1, 1}, "error 13"},
      {{kEdit, "$s", "f", 2, {}}, "error 13"},  // two levels past the name's last
      {{kEdit, "$v.s.f", "x", 3, {}}, "error 590"},
      {{kEdit, "$v.s.f", "x", 1, 4}, "error 590"},
      {{kEdit, "$v.s.f", "$x", 0, {}, 1}, "error 13"},  // a volume has no processor part
      {{kEdit, "$v.s.f", "$x", 0, {}, 4}, "$X.S.F"},
      {{kEdit, "$v.s.f", "$x", 0, 1, 4}, "error 590"},
      {{kEdit, "$v.s.f", "$vol2.sub2", 1, 2, {}, 11}, "error 563"},  // "$VOL2.SUB2.F" is 12
      {{kEdit, "$v.s.f", "$vol2.sub2", 1, 2, {}, 12}, "$VOL2.SUB2.F"},
      {{kResolve, "$v..f", nullptr, 0, {}}, "error 13"},
      {{kResolve, "f", "$d.s.f", 0, {}}, "error 13"},  // defaults that name a file
      {{kResolve, "f", nullptr, 0, 1024}, "error 590"},
      {{kResolve, "f", nullptr, 0, {}, {}, 9}, "error 563"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.result, Outcome(r.call)) << Describe(r.call);
}

TEST(NameRulesTest, SplitAcceptsLegalNames) {
  struct Case {
    const char* text;
    NameMode mode;
    const char* node;
    const char* volume;
    const char* subvolume;
    const char* file;
  } cases[] = {
      {"$DATA.SALES.ORDERS", NameMode::kExact, "", "$DATA", "SALES", "ORDERS"},
      {"\\n.$v.s.f", NameMode::kExact, "\\N", "$V", "S", "F"},
      {"\\ABCDEFG.$ABCDEFG.ABCDEFGH.ABCDEFGH", NameMode::kExact, "\\ABCDEFG", "$ABCDEFG",
       "ABCDEFGH", "ABCDEFGH"},  // 35 bytes, every part at its limit
      {"\\A1.$B2.C3.D4", NameMode::kExact, "\\A1", "$B2", "C3", "D4"},
      {"$TERM.#HOME", NameMode::kExact, "", "$TERM", "#HOME", ""},
      {"$V", NameMode::kExact, "", "$V", "", ""},
      {"\\N", NameMode::kExact, "\\N", "", "", ""},
      {"\\N.$V", NameMode::kExact, "\\N", "$V", "", ""},
      {"$V.S", NameMode::kExact, "", "$V", "S", ""},
      {"F", NameMode::kExact, "", "", "", "F"},
      {"s.f", NameMode::kExact, "", "", "S", "F"},
      {"$DATA*.SUB?.*", NameMode::kWild, "", "$DATA*", "SUB?", "*"},
      {"\\N*.$DATA-.SUB+.*", NameMode::kWild, "\\N*", "$DATA-", "SUB+", "*"},
      {"ABCDEFGH*", NameMode::kWild, "", "", "", "ABCDEFGH*"},    // "*" does not count
      {"ABCDEFGH-+", NameMode::kWild, "", "", "", "ABCDEFGH-+"},  // nor "-" and "+"
      {"'~?", NameMode::kWild, "", "", "", "'~?"},
      {"$*.*.*", NameMode::kWild, "", "$*", "*", "*"},
  };
  for (const Case& c : cases) {
    NameParts p;
    ASSERT_EQ(0, SplitName(c.text, static_cast<int16_t>(std::strlen(c.text)), c.mode, &p))
        << c.text;
    EXPECT_EQ(c.node, p.node) << c.text;
    EXPECT_EQ(c.volume, p.volume) << c.text;
    EXPECT_EQ(c.subvolume, p.subvolume) << c.text;
    EXPECT_EQ(c.file, p.file) << c.text;
  }
}

TEST(NameRulesTest, SplitRejectsIllegalNames) {
  struct Error {
    const char* text;
    NameMode mode;
  } errors[] = {
      {"", NameMode::kExact},
      {"\\ABCDEFGH.$V.S.F", NameMode::kExact},                      // node of 8
      {"$ABCDEFGH.S.F", NameMode::kExact},                          // volume of 8
      {"$V.ABCDEFGHI.F", NameMode::kExact},                         // subvolume of 9
      {"$V.S.ABCDEFGHI", NameMode::kExact},                         // file id of 9
      {"\\ABCDEFG.$ABCDEFG.ABCDEFGH.ABCDEFGHI", NameMode::kExact},  // 36 bytes
      {"$1V.S.F", NameMode::kExact},                                // digit first
      {"$V.1S.F", NameMode::kExact},
      {"$V.S.1F", NameMode::kExact},
      {"\\1N.$V.S.F", NameMode::kExact},
      {"$.S.F", NameMode::kExact},  // empty after $
      {"\\.$V", NameMode::kExact},
      {"$V..F", NameMode::kExact},  // empty part
      {"$V.S.", NameMode::kExact},
      {".$V.S", NameMode::kExact},
      {"$V.S.F.G", NameMode::kExact},  // too many parts
      {"A.B.C", NameMode::kExact},     // three plain parts
      {"\\N.S.F", NameMode::kExact},   // node without volume
      {"$V.#Q.F", NameMode::kExact},   // qualifier not last
      {"#HOME", NameMode::kExact},     // qualifier without volume
      {"$V.#1", NameMode::kExact},
      {"$V.S.F*", NameMode::kExact},  // wild card in exact mode
      {"$V.S-X.F", NameMode::kExact},
      {"$V.S.F G", NameMode::kExact},
      {"$V.S.ABCDEFGH?", NameMode::kWild},  // "?" counts
      {"$V.S.ABCDEFGH'", NameMode::kWild},  // so do "'" and "~"
      {"$V.S.ABCDEFGH~", NameMode::kWild},
      {"\\N.$V.S.1F", NameMode::kExact},  // the last part fails, the others passed
      {"$V.S.1*", NameMode::kWild},       // digit first, even with wild cards
      {"$V.S.A#", NameMode::kWild},
      {"$V.$W.F", NameMode::kWild},
  };
  for (const Error& e : errors) {
    NameParts p{"\\OLD", "$OLD", "OLDSUB", "untouched"};
    EXPECT_EQ(13, SplitName(e.text, static_cast<int16_t>(std::strlen(e.text)), e.mode, &p))
        << e.text;
    EXPECT_EQ("\\OLD", p.node) << e.text;
    EXPECT_EQ("$OLD", p.volume) << e.text;
    EXPECT_EQ("OLDSUB", p.subvolume) << e.text;
    EXPECT_EQ("untouched", p.file) << e.text;
  }
}

TEST(NameRulesTest, OldFileNameToFileName) {
  struct Case {
    const char* fields;  // 24 bytes
    int16_t error;
    const char* name;
  } cases[] = {
      {"$DATA   USER    ORDERS  ", 0, "$DATA.USER.ORDERS"},
      {"$data   user    orders  ", 0, "$DATA.USER.ORDERS"},
      {"$DATA   USER    $TERM   ", 0, "$DATA.USER"},  // third field no file id: dropped
      {"$DATA   USER            ", 0, "$DATA.USER"},
      {"$TERM   #HOME           ", 0, "$TERM.#HOME"},
      {"$ABCDEFGABCDEFGHABCDEFGH", 0, "$ABCDEFG.ABCDEFGH.ABCDEFGH"},
      {"$TERM                   ", 0, "$TERM"},
      {"DATA    USER    ORDERS  ", 13, ""},  // no $
      {"$1      USER    ORDERS  ", 13, ""},
      {"$DA TA  USER    ORDERS  ", 13, ""},  // blank inside a field
      {"$DATA   1USER   ORDERS  ", 13, ""},
      {"$DATA   US*R    ORDERS  ", 13, ""},
      {"$DATA           ORDERS  ", 13, ""},  // file id without subvolume
      {"        USER    ORDERS  ", 13, ""},
  };
  for (const Case& c : cases) {
    int16_t words[12];
    std::memcpy(words, c.fields, 24);
    char buf[40] = "sentinel";
    int16_t len = -7;
    EXPECT_EQ(c.error, kRules.OldFileNameToFileName(words, buf, 40, &len)) << c.fields;
    if (c.error == 0) {
      EXPECT_EQ(c.name, std::string(buf, len)) << c.fields;
    } else {
      EXPECT_EQ(-7, len) << c.fields;
      EXPECT_STREQ("sentinel", buf) << c.fields;
    }
  }
  int16_t words[12];
  std::memcpy(words, "$DATA   USER    ORDERS  ", 24);
  char buf[40];
  int16_t len = -7;
  EXPECT_EQ(563, kRules.OldFileNameToFileName(words, buf, 16, &len));
  EXPECT_EQ(-7, len);
  EXPECT_EQ(0, kRules.OldFileNameToFileName(words, buf, 17, &len));
}

TEST(NameRulesTest, ResolveCompletesFromTheLeft) {
  struct Case {
    const char* partial;
    const char* defaults;  // nullptr: not passed
    const char* full;
  } cases[] = {
      {"f", nullptr, "$DATA.USER.F"},
      {"s.f", nullptr, "$DATA.S.F"},
      {"$v.s.f", nullptr, "$V.S.F"},
      {"\\n.$v.s.f", nullptr, "\\N.$V.S.F"},
      {"$TERM.#HOME", nullptr, "$TERM.#HOME"},
      {"*", nullptr, "$DATA.USER.*"},
      {"ORD*", "$DATA2.SALES", "$DATA2.SALES.ORD*"},
      {"Test", "$DATA2.SALES", "$DATA2.SALES.TEST"},
      {"Test", "$DATA2", "$DATA2.USER.TEST"},
      {"Test", "\\FAR", "\\FAR.$DATA.USER.TEST"},
      {"Test", "\\FAR.$D", "\\FAR.$D.USER.TEST"},
      {"Test", "\\FAR.$D.S", "\\FAR.$D.S.TEST"},
      {"x.Test", "\\FAR.$D.S", "\\FAR.$D.X.TEST"},
      {"$v.x.Test", "\\FAR.$D.S", "\\FAR.$V.X.TEST"},
      {"\\N.$v.x.Test", "\\FAR.$D.S", "\\N.$V.X.TEST"},
      {"Test", "", "$DATA.USER.TEST"},  // empty defaults count as not passed
      {"$DATA-.SUB+.'~*", nullptr, "$DATA-.SUB+.'~*"},
      {"{", nullptr, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    const int16_t e = Resolve(c.partial, &out, c.defaults);
    if (*c.full == 0) {
      EXPECT_EQ(13, e) << c.partial;
      EXPECT_EQ("<none>", out) << c.partial;
    } else {
      EXPECT_EQ(0, e) << c.partial << " with " << (c.defaults ? c.defaults : "-");
      EXPECT_EQ(c.full, out) << c.partial << " with " << (c.defaults ? c.defaults : "-");
    }
  }
}

TEST(NameRulesTest, ResolveRejectsIllegalDefaultsAndWritesNothing) {
  const char* errors[] = {"$D.S.F", "S", "S.F", "$D.#Q", "\\1X", "$D*", "$D.S*", "\\N.S"};
  for (const char* defaults : errors) {
    std::string out;
    EXPECT_EQ(13, Resolve("Test", &out, defaults)) << defaults;
    EXPECT_EQ("<none>", out) << defaults;
  }
  std::string out;
  EXPECT_EQ(563, Resolve("ORDERS", &out, nullptr, 16));  // "$DATA.USER.ORDERS" is 17
  EXPECT_EQ("<none>", out);
  EXPECT_EQ(0, Resolve("ORDERS", &out, nullptr, 17));
}

TEST(NameRulesTest, ResolveNeverPassesOnBadProcessDefaults) {
  const NameRules broken(NameDefaults{"\\HOME", "DATA", "1USER"});
  char buf[36];
  int16_t len = -7;
  EXPECT_EQ(13, broken.Resolve("F", 1, buf, 36, &len, {}, nullptr, {}, nullptr, {}, nullptr, {}));
  EXPECT_EQ(-7, len);
  EXPECT_EQ(0,
            broken.Resolve("$V.S.F", 6, buf, 36, &len, {}, nullptr, {}, nullptr, {}, nullptr, {}));
}

// Edit fills gaps from the process's defaults; a result they would make
// unreadable (no $, a dot, a digit first, a # qualifier before a file id,
// no volume) is refused and the name left as it was.
TEST(NameRulesTest, EditNeverPassesOnBadProcessDefaults) {
  struct Case {
    NameDefaults defaults;
    const char* name;
    const char* piece;
    int16_t level;
    int16_t error;
    const char* result;
  } cases[] = {
      {{"\\HOME", "DATA", "1USER"}, "F", "$X", 0, 13, "F"},
      {{"\\HOME", "DATA", "1USER"}, "F", "\\N", -1, 13, "F"},
      {{"\\HOME", "DATA", "1USER"}, "$V.S.F", "T", 1, 0, "$V.T.F"},  // nothing implied
      {{"\\HOME", "DATA", "1USER"}, "$V.S.F", "", 0, 0, "S.F"},
      {{"\\HOME", "$DATA", "S.F"}, "F", "$X", 0, 13, "F"},
      {{"\\HOME", "$DATA", "#Q"}, "F", "$X", 0, 13, "F"},
      {{"\\HOME", "$D.V", "USER"}, "F", "\\N", -1, 13, "F"},
      {{"\\HOME", "$data", "user"}, "f", "\\n", -1, 0, "\\N.$DATA.USER.F"},
      // A lone subvolume needs a volume; without one "S" would read as a file id.
      {{"\\HOME", "", "USER"}, "S.F", "", 2, 13, "S.F"},
  };
  for (const Case& c : cases) {
    const NameRules rules(c.defaults);
    char buf[64];
    std::memcpy(buf, c.name, std::strlen(c.name));
    int16_t len = static_cast<int16_t>(std::strlen(c.name));
    EXPECT_EQ(c.error, rules.Edit(buf, 64, &len, c.piece,
                                  static_cast<int16_t>(std::strlen(c.piece)), c.level, {}, {}))
        << c.defaults.volume << "." << c.defaults.subvolume << " " << c.name << " <- " << c.piece;
    EXPECT_EQ(c.result, std::string(buf, len)) << c.name << " <- " << c.piece;
  }
}

TEST(NameRulesTest, ResolveInPlace) {
  char buf[36] = "sub.*";
  int16_t len = 5;
  ASSERT_EQ(0, kRules.Resolve(buf, len, buf, 36, &len, {}, nullptr, {}, nullptr, {}, nullptr, {}));
  EXPECT_EQ("$DATA.SUB.*", std::string(buf, len));
}

TEST(NameRulesTest, DecomposeEachLevel) {
  struct Case {
    const char* name;
    int16_t level;
    std::optional<int16_t> options;
    const char* piece;
  } cases[] = {
      {"\\N.$V.S.F", -1, {}, "\\N"},
      {"\\N.$V.S.F", 0, {}, "$V"},
      {"\\N.$V.S.F", 1, {}, "S"},
      {"\\N.$V.S.F", 2, {}, "F"},
      {"\\N.$V.S.F", -1, 1, "\\N.$V.S.F"},
      {"\\N.$V.S.F", 0, 1, "$V.S.F"},
      {"\\N.$V.S.F", 1, 1, "S.F"},
      {"\\N.$V.S.F", 2, 1, "F"},
      {"\\N.$V.S.F", -1, 2, "\\N"},
      {"\\N.$V.S.F", 0, 2, "\\N.$V"},
      {"\\N.$V.S.F", 1, 2, "\\N.$V.S"},
      {"\\N.$V.S.F", 2, 2, "\\N.$V.S.F"},
      {"$v.s.f", 1, 2, "$V.S"},
      {"$V.S.F", -1, {}, ""},
      {"$V.S.F", -1, 1, "$V.S.F"},
      {"$V.S.F", 0, 1, "$V.S.F"},
      {"$TERM.#HOME", 1, 2, "$TERM.#HOME"},
      {"$TERM.#HOME", 2, {}, ""},
      {"S.F", 1, {}, "S"},
      {"\\N.$DATA-.SUB+.*", 0, 1, "$DATA-.SUB+.*"},
      {"$DATA*.SUB?.F'~", 2, {}, "F'~"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(0, Decompose(c.name, c.level, c.options, &out)) << c.name << " level " << c.level;
    EXPECT_EQ(c.piece, out) << c.name << " level " << c.level << " options "
                            << c.options.value_or(-1);
  }
}

TEST(NameRulesTest, DecomposeErrors) {
  struct Error {
    const char* name;
    int16_t level;
    std::optional<int16_t> options;
    int16_t maxlen;
    int16_t error;
  } errors[] = {
      {"$V.S.F.G", 0, {}, 36, 13}, {"", 0, {}, 36, 13},
      {"$V.S.F", 3, {}, 36, 590},  {"$V.S.F", -2, {}, 36, 590},
      {"$V.S.F", 0, 8, 36, 590},   {"$DATA.SALES.ORDERS", 1, 2, 10, 563},  // "$DATA.SALES" is 11
  };
  for (const Error& e : errors) {
    std::string out;
    EXPECT_EQ(e.error, Decompose(e.name, e.level, e.options, &out, e.maxlen)) << e.name;
    EXPECT_EQ("<none>", out) << e.name;
  }
}

TEST(NameRulesTest, DecomposeInPlace) {
  char buf[36];
  const std::string name = "\\N.$DATA.SALES.ORDERS";
  std::memcpy(buf, name.data(), name.size());
  int16_t len = static_cast<int16_t>(name.size());
  ASSERT_EQ(0, kRules.Decompose(buf, len, buf, 36, &len, 0, 1, {}));
  EXPECT_EQ("$DATA.SALES.ORDERS", std::string(buf, len));
  ASSERT_EQ(0, kRules.Decompose(buf, len, buf, 36, &len, 1, 2, {}));
  EXPECT_EQ("$DATA.SALES", std::string(buf, len));
}

TEST(NameRulesTest, EditReplacesTheLocation) {
  struct Case {
    const char* name;
    const char* piece;
    const char* result;
  } cases[] = {
      {"$DATA.SALES.ORDALT", "$DATA2.NEW", "$DATA2.NEW.ORDALT"},
      {"\\OLD.$DATA.SALES.ORDALT", "$DATA2.NEW", "$DATA2.NEW.ORDALT"},  // node replaced too
      {"$DATA.SALES.ORDALT", "\\FAR.$D.S", "\\FAR.$D.S.ORDALT"},
      {"$DATA.SALES.ORDALT", "$DATA2", "$DATA2.USER.ORDALT"},
      {"$DATA.SALES.ORDALT", "\\FAR", "\\FAR.$DATA.USER.ORDALT"},
      {"$DATA.SALES.ORDALT", "\\FAR.$D", "\\FAR.$D.USER.ORDALT"},
      {"$DATA.SALES.ORDALT", "SUB", "$DATA.SUB.ORDALT"},
      {"$data.sales.ordalt", "$data2.new", "$DATA2.NEW.ORDALT"},
      {"$DATA.SALES.ORDALT", "\\ABCDEFG.$ABCDEFG.ABCDEFGH",
       "\\ABCDEFG.$ABCDEFG.ABCDEFGH.ORDALT"},  // 33 bytes
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(0, Edit(c.name, c.piece, &out)) << c.name << " <- " << c.piece;
    EXPECT_EQ(c.result, out) << c.name << " <- " << c.piece;
  }
}

TEST(NameRulesTest, EditNeverMakesAnIllegalName) {
  struct Error {
    const char* name;
    const char* piece;
    int16_t maxlen;
    int16_t error;
  } errors[] = {
      {"$DATA.SALES.ORDALT", "$D.S.F", 36, 13},  // piece with a file id
      {"$DATA.SALES.ORDALT", "$TERM.#HOME", 36, 13},
      {"$DATA.SALES.ORDALT", "$1.S", 36, 13},
      {"$DATA.SALES.ORDALT", "$D..S", 36, 13},
      {"$DATA.SALES.ORDALT", "\\N.S", 36, 13},
      {"$DATA.SALES.ORD#LT", "$D.S", 36, 13},  // the name itself is illegal
      {"$DATA.SALES.ORDALT", "$D{.S", 36, 13},
      {"$DATA.SALES.ORDALT", "$DATA2.NEWSUB", 18, 563},  // "$DATA2.NEWSUB.ORDALT" is 20
  };
  for (const Error& e : errors) {
    std::string out;
    EXPECT_EQ(e.error, Edit(e.name, e.piece, &out, 1, 2, e.maxlen)) << e.piece;
    EXPECT_EQ(e.name, out) << e.piece;
  }
}

TEST(NameRulesTest, EditOtherLevels) {
  std::string out;
  EXPECT_EQ(0, Edit("$V.S.F", "G", &out, 2, {}));
  EXPECT_EQ("$V.S.G", out);
  EXPECT_EQ(0, Edit("$V.S.F", "$W", &out, 0, {}));
  EXPECT_EQ("$W.S.F", out);
  EXPECT_EQ(0, Edit("$V.S.F", "T.G", &out, 1, 1));
  EXPECT_EQ("$V.T.G", out);
  EXPECT_EQ(13, Edit("$V.S.F", "$W.T", &out, 2, {}));
  EXPECT_EQ("$V.S.F", out);
  EXPECT_EQ(590, Edit("$V.S.F", "$W", &out, 5, {}));
}

// A full name takes the quick path (ViewFullFileName, and with it Resolve's
// and the catalog's): it must split exactly as SplitName does, accept every
// exact full name, and Resolve must answer as through the general path,
// which a defaults parameter forces (a full name takes nothing from it, and
// "$DATA.USER" completes a partial name as the process's own defaults do).
TEST(NameRulesTest, FullNameQuickPathAgreesWithTheGeneralPath) {
  std::mt19937 random(20261212);
  const std::string alphabet = "$\\.#aZq09*?-+'~ ";
  const auto pick = [&](size_t n) {
    return std::uniform_int_distribution<size_t>(0, n - 1)(random);
  };
  const auto part = [&](const char* prefix) {
    // Mostly legal: a letter, then up to 8 more (one too many now and then).
    std::string p = prefix;
    const std::string chars = "AbCdEfGhZz0123456789";
    p += chars[pick(pick(10) == 0 ? chars.size() : 10)];
    for (size_t n = pick(pick(4) == 0 ? 9 : 7); n > 0; --n) p += chars[pick(chars.size())];
    return p;
  };
  int quick = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string name =
        (pick(3) == 0 ? part("\\") + "." : "") + part("$") + "." + part("") + "." + part("");
    if (pick(2) == 0) name[pick(name.size())] = alphabet[pick(alphabet.size())];
    if (pick(8) == 0) name = name.substr(0, pick(name.size() + 1));

    FullNameView view;
    NameParts parts;
    const bool viewed = ViewFullFileName(name, &view);
    const bool split =
        SplitName(name.data(), static_cast<int16_t>(name.size()), NameMode::kExact, &parts) == 0;
    const bool full =
        split && !parts.volume.empty() && !parts.file.empty() && parts.subvolume[0] != '#';
    ASSERT_EQ(viewed, full) << name;
    if (viewed) {
      ++quick;
      EXPECT_EQ(UpperCase(view.node), parts.node) << name;
      EXPECT_EQ(UpperCase(view.volume), parts.volume) << name;
      EXPECT_EQ(UpperCase(view.subvolume), parts.subvolume) << name;
      EXPECT_EQ(UpperCase(view.file), parts.file) << name;
    }
    std::string plain, through_defaults;
    const int16_t e1 = Resolve(name, &plain);
    const int16_t e2 = Resolve(name, &through_defaults, "$DATA.USER");
    ASSERT_EQ(e1, e2) << name;
    ASSERT_EQ(plain, through_defaults) << name;
  }
  EXPECT_GT(quick, 2000) << "too few full names to show anything";
}

// Resolve keeps its last answer for a name asked again. Asked again with
// other options, other defaults or a smaller buffer, it must answer as a
// NameRules that was never asked anything.
TEST(NameRulesTest, ResolveAskedAgainAnswersAsAskedAnew) {
  struct Ask {
    const char* name;
    int16_t options;
    const char* defaults;
    int16_t maxlen;
  } asks[] = {
      {"$a*.b?", 0, nullptr, 64},     {"$a*.b?", 0, nullptr, 64},      {"$a*.b?", 512, nullptr, 64},
      {"$a*.b?", 256, nullptr, 64},   {"$a*.b?", 0, "$OTHER.SUB", 64}, {"$a*.b?", 0, "$OTHER", 64},
      {"$a*.b?", 0, "\\FAR.$V", 64},  {"$a*.b?", 0, "bad..", 64},      {"$a*.b?", 0, nullptr, 5},
      {"$a*.b?", 0, nullptr, 64},     {"b?", 0, nullptr, 64},          {"b?", 2, nullptr, 64},
      {"b?", 0, "$X.Y", 64},          {"b?", 0, nullptr, 64},          {"B?", 0, nullptr, 64},
      {"\\n.$v.s.f", 0, nullptr, 64}, {"b?", 0, nullptr, 11},          {"b?", 0, nullptr, 64},
  };
  const NameDefaults defaults{"\\HOME", "$DATA", "USER"};
  const NameRules asked_before(defaults);
  const auto ask = [](const NameRules& rules, const Ask& a, std::string* out) {
    char buf[64];
    int16_t len = -7;
    const int16_t e =
        rules.Resolve(a.name, static_cast<int16_t>(std::strlen(a.name)), buf, a.maxlen, &len,
                      a.options, nullptr, {}, nullptr, {}, a.defaults,
                      a.defaults ? std::optional<int16_t>(std::strlen(a.defaults)) : std::nullopt);
    *out = len == -7 ? "<none>" : std::string(buf, len);
    return e;
  };
  for (const Ask& a : asks) {
    const NameRules anew(defaults);
    std::string again, fresh;
    const std::string row = std::string(a.name) + " options " + std::to_string(a.options) +
                            " defaults " + (a.defaults ? a.defaults : "(none)") + " maxlen " +
                            std::to_string(a.maxlen);
    EXPECT_EQ(ask(asked_before, a, &again), ask(anew, a, &fresh)) << row;
    EXPECT_EQ(again, fresh) << row;
  }
}

// Edit keeps how it placed its last piece. Asked with the same piece at
// another level, with other options or in another case, it must answer as a
// NameRules that was never asked anything.
TEST(NameRulesTest, EditAskedAgainAnswersAsAskedAnew) {
  struct Ask {
    const char* name;
    const char* piece;
    int16_t level;
    int16_t options;
  } asks[] = {
      {"$V.S.F", "T.G", 1, 1},
      {"$V.S.F", "T.G", 1, 0},
      {"$V.S.F", "T.G", 2, 0},
      {"$V.S.F", "T.G", 2, 1},
      {"$V.S.F", "T.G", 1, 1},
      {"$V.S.F", "t.g", 1, 1},
      {"$V.S.F", "G", 2, 0},
      {"$V.S.F", "G", 1, 0},
      {"$V.S.F", "G", 1, 2},
      {"$V.S.F", "G", 2, 0},
      {"$V.S.F", "", 2, 0},
      {"$V.S.F", "G", 2, 0},
      {"$V.S.F", "#Q", 1, 1},
      {"$V.S.F", "#Q", 1, 0},
      {"$V.S.F", "#Q", 2, 0},
      {"$V.S", "G", 2, 0},
      {"$V.S.F", "$W", 0, 0},
      {"$V.S.F", "$W", 0, 2},
      // With both options every level is replaced, so only where the piece
      // was placed (from the level or up to it) tells the answers apart.
      {"$V.S.F", "T.G", 2, 2},
      {"$V.S.F", "T.G", 2, 3},
      {"$V.S.F", "T.G", 1, 3},
      {"$V.S.F", "T.G", 1, 2},
  };
  const NameDefaults defaults{"\\HOME", "$DATA", "USER"};
  const NameRules asked_before(defaults);
  const auto ask = [](const NameRules& rules, const Ask& a, std::string* out) {
    char buf[64];
    std::memcpy(buf, a.name, std::strlen(a.name));
    int16_t len = static_cast<int16_t>(std::strlen(a.name));
    const int16_t e = rules.Edit(buf, 64, &len, a.piece, static_cast<int16_t>(std::strlen(a.piece)),
                                 a.level, a.options, {});
    *out = std::string(buf, len);
    return e;
  };
  for (const Ask& a : asks) {
    const NameRules anew(defaults);
    std::string again, fresh;
    const std::string row = std::string(a.name) + " <- " + a.piece + " level " +
                            std::to_string(a.level) + " options " + std::to_string(a.options);
    EXPECT_EQ(ask(asked_before, a, &again), ask(anew, a, &fresh)) << row;
    EXPECT_EQ(again, fresh) << row;
  }
}

// Each byte in a part, against the characters a name may hold: letters and
// digits, and in wild-card mode * ? - + ' ~; a part begins with a letter or
// a wild card. Bytes from 0x80 up are none of them.
TEST(NameRulesTest, EveryByteInAPart) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const std::string digits = "0123456789";
  const std::string wild = "*?-+'~";
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool letter = letters.find(c) != std::string::npos;
    const bool digit = digits.find(c) != std::string::npos;
    const bool wild_card = wild.find(c) != std::string::npos;
    const std::string after = std::string("A") + c, before = std::string(1, c) + "A";
    SCOPED_TRACE("byte " + std::to_string(b));
    EXPECT_EQ(letter || digit, IsLegalPart(after, 0, NameMode::kExact));
    EXPECT_EQ(letter || digit || wild_card, IsLegalPart(after, 0, NameMode::kWild));
    EXPECT_EQ(letter, IsLegalPart(before, 0, NameMode::kExact));
    EXPECT_EQ(letter || wild_card, IsLegalPart(before, 0, NameMode::kWild));
    EXPECT_EQ(wild_card, IsWildCard(c));
    FullNameView view;
    EXPECT_EQ(letter || digit, ViewFullFileName("$V.S.F" + std::string(1, c), &view));
    EXPECT_EQ(letter || digit, ViewFullFileName("$V.S" + std::string(1, c) + ".F", &view));
    const char upper = b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : c;
    EXPECT_EQ(std::string(1, upper), UpperCase(std::string(1, c)));
    // '@' and '`', '[' and '{' are 0x20 apart like the cases of a letter.
    EXPECT_EQ(letter,
              SameIgnoringCase(std::string(1, c), std::string(1, static_cast<char>(b ^ 0x20))));
  }
}

}  // namespace
}  // namespace nsk
