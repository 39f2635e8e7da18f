// The name procedures work on a name's four slots (node, volume, subvolume,
// file id), held as views of the caller's text, of the process's defaults
// and of the piece: a name is split, the slots are changed, and the result
// is joined again, in upper case. Every result is built locally first and
// copied out only when it is complete and fits, so that an output buffer
// may be the input buffer and a failed call writes nothing.
#include "nsk/format/names.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "sys/numbers.h"

namespace nsk {

namespace err = ::sys::err;
namespace opt = ::sys::name_options;

namespace {

constexpr int kLevelNode = ::sys::name_level::kNode;
constexpr int kLevelVolume = ::sys::name_level::kVolume;
constexpr int kLevelSubvolume = ::sys::name_level::kSubvolume;
constexpr int kLevelFile = ::sys::name_level::kFile;

// The option bits each procedure knows; the others are reserved.
constexpr int16_t kDecomposeOptions = opt::kIncludeSuffix | opt::kIncludePrefix | opt::kNoDefaults;
constexpr int16_t kEditOptions = opt::kRemoveSuffix | opt::kRemovePrefix;
constexpr int16_t kResolveOptions = opt::kUpperCase | opt::kSinglePartIsSubvolume |
                                    opt::kResolveLdev | opt::kDefineOptions | opt::kValidate |
                                    opt::kVolumeFileGetsSubvolume;
// The subpart that names the name section of a destination; 1 to 3 name
// the processor, PIN and sequence number of a process.
constexpr int16_t kSubpartName = 4;

// What each byte can be in a name, looked up rather than compared: every
// name procedure tests every byte. Bytes from 0x80 up are nothing.
enum CharClass : uint8_t {
  kRunWildCard = 1,  // * - + (also kWildCard), which a part's length leaves out
  kLetter = 2,
  kDigit = 4,
  kWildCard = 8,  // * ? - + ' ~
  // What a part may hold after its first byte, in exact and in wild-card
  // mode: a piece's bytes are checked by and-ing their classes together.
  kExactByte = 16,
  kWildByte = 32,
};

static_assert(kRunWildCard == 1, "a byte's class counts run wild cards by adding");

struct CharTables {
  uint8_t classes[256] = {};
  char upper[256] = {};
};

constexpr CharTables MakeCharTables() {
  CharTables t;
  for (int c = 0; c < 256; ++c) t.upper[c] = static_cast<char>(c);
  for (int c = 'A'; c <= 'Z'; ++c) t.classes[c] = kLetter | kExactByte | kWildByte;
  for (int c = 'a'; c <= 'z'; ++c) {
    t.classes[c] = kLetter | kExactByte | kWildByte;
    t.upper[c] = static_cast<char>(c - 'a' + 'A');
  }
  for (int c = '0'; c <= '9'; ++c) t.classes[c] = kDigit | kExactByte | kWildByte;
  for (unsigned char c : {'?', '\'', '~'}) t.classes[c] = kWildCard | kWildByte;
  for (unsigned char c : {'*', '-', '+'}) t.classes[c] = kWildCard | kRunWildCard | kWildByte;
  return t;
}

constexpr CharTables kChars = MakeCharTables();

uint8_t ClassOf(char c) { return kChars.classes[static_cast<unsigned char>(c)]; }
bool IsLetter(char c) { return (ClassOf(c) & kLetter) != 0; }
char Upper(char c) { return kChars.upper[static_cast<unsigned char>(c)]; }

// A name's four slots, indexed by level - kLevelNode. Views of text in any
// case: only a joined result is put in upper case.
constexpr int kSlots = 4;
using Slots = std::string_view[kSlots];

constexpr int Index(int level) { return level - kLevelNode; }

void ViewsOf(const NameParts& parts, Slots out) {
  out[0] = parts.node;
  out[1] = parts.volume;
  out[2] = parts.subvolume;
  out[3] = parts.file;
}

// The first and the last level that `slots` has (kLevelFile + 1 and
// kLevelNode - 1 when it has none).
int FirstLevel(const Slots slots) {
  for (int level = kLevelNode; level <= kLevelFile; ++level) {
    if (!slots[Index(level)].empty()) return level;
  }
  return kLevelFile + 1;
}

int LastLevel(const Slots slots) {
  for (int level = kLevelFile; level >= kLevelNode; --level) {
    if (!slots[Index(level)].empty()) return level;
  }
  return kLevelNode - 1;
}

// Without node and volume, `slots` takes the volume, and without subvolume
// also the subvolume, of `defaults` (never the node).
void CompleteFrom(const NameParts& defaults, Slots slots) {
  if (slots[Index(kLevelNode)].empty() && slots[Index(kLevelVolume)].empty()) {
    slots[Index(kLevelVolume)] = defaults.volume;
    if (slots[Index(kLevelSubvolume)].empty()) slots[Index(kLevelSubvolume)] = defaults.subvolume;
  }
}

// The present slots from `first` to `last` level, joined by dots and in
// upper case. Real names fit the inline buffer; longer patterns go to the
// heap.
class Joined {
 public:
  Joined(const Slots slots, int first, int last) {
    size_t size = 0;
    for (int level = first; level <= last; ++level) {
      const std::string_view part = slots[Index(level)];
      if (!part.empty()) size += (size == 0 ? 0 : 1) + part.size();
    }
    char* out = inline_;
    if (size > sizeof inline_) {
      heap_.resize(size);
      out = heap_.data();
    }
    view_ = std::string_view(out, size);
    for (int level = first; level <= last; ++level) {
      const std::string_view part = slots[Index(level)];
      if (part.empty()) continue;
      if (out != view_.data()) *out++ = '.';
      for (char c : part) *out++ = Upper(c);
    }
  }
  Joined(const Joined&) = delete;
  Joined& operator=(const Joined&) = delete;

  std::string_view view() const { return view_; }

 private:
  char inline_[64];
  std::string heap_;
  std::string_view view_;
};

// `name` completed from the left: without node and volume it takes the
// volume, and without subvolume also the subvolume, of `defaults`; the
// node of `defaults` only when `with_node`, the name has none and
// `defaults` has one.
NameParts CompleteFrom(const NameParts& name, const NameParts& defaults, bool with_node) {
  NameParts out = name;
  if (with_node && out.node.empty()) out.node = defaults.node;
  if (name.node.empty() && name.volume.empty()) {
    out.volume = defaults.volume;
    if (name.subvolume.empty()) out.subvolume = defaults.subvolume;
  }
  return out;
}

bool SameParts(const NameParts& a, const NameParts& b) {
  return a.node == b.node && a.volume == b.volume && a.subvolume == b.subvolume && a.file == b.file;
}

// One dot-separated piece of a name, with what its bytes after the first
// are: the first is judged once it is known which part the piece is.
struct Token {
  std::string_view text;
  bool rest_legal;  // each later byte a letter, digit or (wild mode) wild card
  size_t runs;      // later bytes that are run wild cards
};

// IsLegalPart of a token, from what the split learned of its bytes.
bool IsLegalToken(const Token& token, char prefix, uint8_t first_allowed) {
  const std::string_view s = token.text;
  if (!token.rest_legal) return false;
  if (prefix != 0) {
    return s.size() >= 2 && s[0] == prefix && (ClassOf(s[1]) & first_allowed) != 0 &&
           s.size() - 1 - token.runs <= 7;
  }
  const uint8_t first = ClassOf(s[0]);
  return (first & first_allowed) != 0 &&
         s.size() - token.runs - ((first & kRunWildCard) != 0 ? 1 : 0) <= 8;
}

// Splits `whole` as SplitName does, into views of its parts in the case
// they were written in; false for an illegal name. Each byte is looked at
// once, while the pieces are cut.
bool SplitViews(std::string_view whole, NameMode mode, Slots out) {
  const bool wild = mode == NameMode::kWild;
  const uint8_t first_allowed = wild ? (kLetter | kWildCard) : kLetter;
  const uint8_t legal_byte = wild ? kWildByte : kExactByte;
  // At most four pieces; a fifth means the name is illegal, as does an
  // empty one.
  Token tokens[4];
  size_t count = 0;
  const size_t n = whole.size();
  for (size_t i = 0;;) {
    const size_t start = i;
    if (i == n || whole[i] == '.' || count == 4) return false;
    uint8_t common = 0xff;  // the classes all later bytes share
    size_t runs = 0;
    for (++i; i < n && whole[i] != '.'; ++i) {
      const uint8_t cls = ClassOf(whole[i]);
      common &= cls;
      runs += cls & kRunWildCard;
    }
    tokens[count++] = Token{whole.substr(start, i - start), (common & legal_byte) != 0, runs};
    if (i == n) break;
    ++i;  // the dot
  }

  // Upper case changes no byte's class, so the parts are checked as given.
  const Token* node = nullptr;
  const Token* volume = nullptr;
  const Token* subvolume = nullptr;
  const Token* file = nullptr;
  bool qualifier = false;
  size_t next = 0;
  if (tokens[0].text[0] == '\\') {
    node = &tokens[0];
    if (!IsLegalToken(*node, '\\', first_allowed)) return false;
    next = 1;
    if (next < count && tokens[next].text[0] != '$') return false;
  }
  if (next < count && tokens[next].text[0] == '$') {
    volume = &tokens[next++];
    if (!IsLegalToken(*volume, '$', first_allowed)) return false;
    if (next < count && tokens[next].text[0] == '#') {
      subvolume = &tokens[next++];
      if (next != count || !IsLegalToken(*subvolume, '#', first_allowed)) return false;
      qualifier = true;
    }
    const size_t plain = count - next;
    if (plain > 2) return false;
    if (plain >= 1) subvolume = &tokens[next++];
    if (plain == 2) file = &tokens[next++];
  } else if (next == 0) {
    const size_t plain = count;
    if (plain > 2) return false;
    if (plain == 2) subvolume = &tokens[next++];
    file = &tokens[next++];
  }
  if (next != count) return false;
  if (subvolume != nullptr && !qualifier && !IsLegalToken(*subvolume, 0, first_allowed)) {
    return false;
  }
  if (file != nullptr && !IsLegalToken(*file, 0, first_allowed)) return false;
  out[0] = node != nullptr ? node->text : std::string_view();
  out[1] = volume != nullptr ? volume->text : std::string_view();
  out[2] = subvolume != nullptr ? subvolume->text : std::string_view();
  out[3] = file != nullptr ? file->text : std::string_view();
  return true;
}

// Places the parts of an EDIT piece. A part that begins with \ is the
// node, with $ the volume, with # the qualifier (level 1, and the last
// part); after a volume, plain parts are the subvolume and the file id.
// Plain parts on their own are placed from `level`: to the right of it when
// `from_level` (the suffix is replaced too), else ending at it. Plain parts
// can only be subvolumes and file ids; false otherwise. The views are of
// `text`, in its case.
bool PlacePiece(std::string_view text, int level, bool from_level, Slots out) {
  std::string_view tokens[4];
  size_t count = 0;
  for (;;) {
    const size_t dot = text.find('.');
    if (count == 4) return false;
    tokens[count++] = text.substr(0, dot);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  Slots parts = {};
  size_t next = 0;
  int plain_level = 0;  // where the first plain part goes
  if (!tokens[0].empty() && tokens[0][0] == '\\') {
    parts[Index(kLevelNode)] = tokens[next++];
    if (!IsLegalPart(parts[Index(kLevelNode)], '\\', NameMode::kWild)) return false;
    if (next < count && (tokens[next].empty() || tokens[next][0] != '$')) return false;
  }
  if (next < count && !tokens[next].empty() && tokens[next][0] == '$') {
    parts[Index(kLevelVolume)] = tokens[next++];
    if (!IsLegalPart(parts[Index(kLevelVolume)], '$', NameMode::kWild)) return false;
    plain_level = kLevelSubvolume;
  } else if (next == 0) {
    plain_level = from_level ? level : level - static_cast<int>(count) + 1;
  }
  for (int l = plain_level; next < count; ++l, ++next) {
    const std::string_view part = tokens[next];
    const bool qualifier = !part.empty() && part[0] == '#';
    if (qualifier
            ? (l != kLevelSubvolume || next + 1 != count ||
               !IsLegalPart(part, '#', NameMode::kWild))
            : (l < kLevelSubvolume || l > kLevelFile || !IsLegalPart(part, 0, NameMode::kWild))) {
      return false;
    }
    parts[Index(l)] = part;
  }
  for (int i = 0; i < kSlots; ++i) out[i] = parts[i];
  return true;
}

// Copies `value` to `out` (room for `maxlen` bytes) and its length to
// `*out_length`; 563 and nothing written when it does not fit.
int16_t Deliver(std::string_view value, char* out, int16_t maxlen, int16_t* out_length) {
  if (maxlen < 0 || value.size() > static_cast<size_t>(maxlen)) return err::kBufferTooSmall;
  if (!value.empty()) std::memmove(out, value.data(), value.size());
  if (out_length != nullptr) *out_length = static_cast<int16_t>(value.size());
  return err::kNone;
}

// The defaults of a process split into parts, for completing names.
NameParts ProcessDefaults(const NameDefaults& d) {
  NameParts parts;
  parts.node = UpperCase(d.node);
  parts.volume = UpperCase(d.volume);
  parts.subvolume = UpperCase(d.subvolume);
  return parts;
}

}  // namespace

bool IsWildCard(char c) { return (ClassOf(c) & kWildCard) != 0; }

bool IsLegalPart(std::string_view text, char prefix, NameMode mode) {
  size_t limit = 8;
  if (prefix != 0) {
    if (text.empty() || text[0] != prefix) return false;
    text.remove_prefix(1);
    limit = 7;
  }
  if (text.empty()) return false;
  const uint8_t allowed =
      mode == NameMode::kWild ? (kLetter | kDigit | kWildCard) : (kLetter | kDigit);
  if ((ClassOf(text[0]) & allowed & ~kDigit) == 0) return false;
  // Run wild cards only pass in wild mode, so only there is the count below
  // the length.
  size_t counted = text.size();
  for (char c : text) {
    const uint8_t cls = ClassOf(c);
    if ((cls & allowed) == 0) return false;
    if ((cls & kRunWildCard) != 0) --counted;
  }
  return counted <= limit;
}

namespace {

// Takes one exact part off the front of `*rest`: `prefix` (when not 0), a
// letter, then letters or digits, at most `limit` after the prefix, ended
// by a dot (taken too) or, for the `last` part, by the end of the text.
bool TakeExactPart(std::string_view* rest, char prefix, size_t limit, bool last,
                   std::string_view* part) {
  const std::string_view text = *rest;
  size_t i = 0;
  if (prefix != 0) {
    if (text.empty() || text[0] != prefix) return false;
    i = 1;
  }
  const size_t body = i;
  if (i == text.size() || !IsLetter(text[i])) return false;
  ++i;
  while (i < text.size() && (ClassOf(text[i]) & kExactByte) != 0) ++i;
  if (i - body > limit) return false;
  *part = text.substr(0, i);
  if (last) return i == text.size();
  if (i == text.size() || text[i] != '.') return false;
  rest->remove_prefix(i + 1);
  return true;
}

}  // namespace

bool ViewFullFileName(std::string_view text, FullNameView* parts) {
  // One pass: the first byte says whether a node leads, and each part must
  // end where the next begins.
  std::string_view node, volume, subvolume, file;
  if (!text.empty() && text[0] == '\\' && !TakeExactPart(&text, '\\', 7, false, &node)) {
    return false;
  }
  if (!TakeExactPart(&text, '$', 7, false, &volume) ||
      !TakeExactPart(&text, 0, 8, false, &subvolume) || !TakeExactPart(&text, 0, 8, true, &file)) {
    return false;
  }
  parts->node = node;
  parts->volume = volume;
  parts->subvolume = subvolume;
  parts->file = file;
  return true;
}

void AssignUpperCase(std::string_view s, std::string* out) {
  out->assign(s);
  for (char& c : *out) c = Upper(c);
}

std::string NameParts::Join() const {
  std::string out;
  for (const std::string* part : {&node, &volume, &subvolume, &file}) {
    if (part->empty()) continue;
    if (!out.empty()) out += '.';
    out += *part;
  }
  return out;
}

int16_t SplitName(const char* text, int16_t length, NameMode mode, NameParts* parts) {
  if (text == nullptr || length <= 0) return err::kIllegalName;
  Slots views;
  if (!SplitViews(std::string_view(text, static_cast<size_t>(length)), mode, views)) {
    return err::kIllegalName;
  }
  // Only a legal name reaches the caller's parts, into their own storage.
  AssignUpperCase(views[0], &parts->node);
  AssignUpperCase(views[1], &parts->volume);
  AssignUpperCase(views[2], &parts->subvolume);
  AssignUpperCase(views[3], &parts->file);
  return err::kNone;
}

NameRules::NameRules(NameDefaults defaults)
    : defaults_(std::move(defaults)), process_(ProcessDefaults(defaults_)) {}

int16_t NameRules::OldFileNameToFileName(const int16_t* oldfilename, char* filename, int16_t maxlen,
                                         int16_t* filename_length) const {
  if (oldfilename == nullptr || filename == nullptr) return err::kMissingParameter;
  std::string name;
  if (!OldFileNameText(oldfilename, &name)) return err::kIllegalName;
  return Deliver(name, filename, maxlen, filename_length);
}

int16_t NameRules::Decompose(const char* filename, int16_t length, char* piece, int16_t maxlen,
                             int16_t* piece_length, int16_t level, std::optional<int16_t> options,
                             std::optional<int16_t> subpart) const {
  if (filename == nullptr || piece == nullptr) return err::kMissingParameter;
  if (level < kLevelNode || level > kLevelFile) return err::kBadParameterValue;
  const int16_t how = options.value_or(0);
  if ((how & ~kDecomposeOptions) != 0) return err::kBadParameterValue;
  const int16_t section = subpart.value_or(0);
  if (section != 0 && (section < 0 || section > kSubpartName || level != kLevelVolume ||
                       (how & (opt::kIncludePrefix | opt::kIncludeSuffix)) != 0)) {
    return err::kBadParameterValue;
  }
  Slots parts;
  if (length <= 0 || !SplitViews(std::string_view(filename, static_cast<size_t>(length)),
                                 NameMode::kWild, parts)) {
    return err::kIllegalName;
  }
  if ((how & opt::kNoDefaults) == 0) CompleteFrom(process_, parts);

  // A part the name does not have, even after completion, gives an empty
  // piece. The node is the exception: the platform never makes one up, so
  // with the suffix the piece is what follows it.
  const bool absent = parts[Index(level)].empty();
  const bool processor_section = section >= 1 && section <= 3;  // a volume has none
  if (processor_section || (absent && level != kLevelNode)) {
    return Deliver({}, piece, maxlen, piece_length);
  }
  const int first = (how & opt::kIncludePrefix) != 0 ? kLevelNode : level;
  const int last = (how & opt::kIncludeSuffix) != 0 ? kLevelFile : level;
  const Joined result(parts, first, last);
  return Deliver(result.view(), piece, maxlen, piece_length);
}

int16_t NameRules::Edit(char* filename, int16_t maxlen, int16_t* filename_length, const char* piece,
                        int16_t piece_length, int16_t level, std::optional<int16_t> options,
                        std::optional<int16_t> subpart) const {
  if (filename == nullptr || filename_length == nullptr || (piece == nullptr && piece_length > 0)) {
    return err::kMissingParameter;
  }
  if (level < kLevelNode || level > kLevelFile) return err::kBadParameterValue;
  const int16_t how = options.value_or(0);
  if ((how & ~kEditOptions) != 0 || piece_length < 0) return err::kBadParameterValue;
  const int16_t section = subpart.value_or(0);
  if (section != 0) {
    if (section < 0 || section > kSubpartName || level != kLevelVolume || how != 0) {
      return err::kBadParameterValue;
    }
    // A volume name is all name section: no processor, PIN or sequence
    // number to replace.
    if (section != kSubpartName) return err::kIllegalName;
  }
  if (*filename_length < 0 || *filename_length > maxlen) return err::kBadParameterValue;

  Slots given;
  if (*filename_length <= 0 ||
      !SplitViews(std::string_view(filename, static_cast<size_t>(*filename_length)),
                  NameMode::kWild, given)) {
    return err::kIllegalName;
  }
  Slots resolved;
  for (int i = 0; i < kSlots; ++i) resolved[i] = given[i];
  CompleteFrom(process_, resolved);
  // The level must be a part the name has or implies, or the one after its
  // last part (which appends the piece). The node is always implied.
  if (level != kLevelNode && resolved[Index(level)].empty() &&
      !(level > kLevelNode && level - 1 == LastLevel(resolved))) {
    return err::kIllegalName;
  }

  // The section the piece replaces: `level`, with all before it (remove
  // prefix) and all after it (remove suffix).
  const int first = (how & opt::kRemovePrefix) != 0 ? kLevelNode : level;
  const int last = (how & opt::kRemoveSuffix) != 0 ? kLevelFile : level;
  const bool deleting = piece_length == 0;
  Slots replacement = {};
  if (!deleting) {
    // A run of edits passes one piece again and again: its placing is kept.
    const bool from_level = (how & opt::kRemoveSuffix) != 0;
    const std::string_view text(piece, static_cast<size_t>(piece_length));
    Placed& placed = last_placed_;
    if (!placed.valid || placed.level != level || placed.from_level != from_level ||
        placed.piece != text) {
      placed.valid = false;
      Slots views;
      placed.legal = PlacePiece(text, level, from_level, views);
      if (placed.legal) {
        AssignUpperCase(views[0], &placed.parts.node);
        AssignUpperCase(views[1], &placed.parts.volume);
        AssignUpperCase(views[2], &placed.parts.subvolume);
        AssignUpperCase(views[3], &placed.parts.file);
      }
      placed.piece.assign(text);
      placed.level = level;
      placed.from_level = from_level;
      placed.valid = true;
    }
    if (!placed.legal) return err::kIllegalName;
    ViewsOf(placed.parts, replacement);
    if (FirstLevel(replacement) < first || LastLevel(replacement) > last) {
      return err::kIllegalName;
    }
  }

  // Outside the section the name keeps its own parts; inside it, what the
  // piece leaves out is implied by the process's defaults, as for any
  // partial name. The node is never implied.
  Slots defaults, result, implied;
  ViewsOf(process_, defaults);
  for (int l = kLevelNode; l <= kLevelFile; ++l) {
    const bool inside = l >= first && l <= last;
    result[Index(l)] = inside ? replacement[Index(l)] : given[Index(l)];
    implied[Index(l)] = inside ? defaults[Index(l)] : resolved[Index(l)];
  }
  implied[Index(kLevelNode)] = {};
  if (LastLevel(result) < kLevelNode) return err::kIllegalName;  // nothing left

  // The result is written from its first explicit part to its last, with
  // implied parts filling the gaps between them. A piece begins no later
  // than the name did, so a name that named its volume keeps one when the
  // piece replaces its prefix; and a lone subvolume is written with its
  // volume, or it would read as a file id.
  int start = FirstLevel(result);
  if (!deleting) start = std::min(start, FirstLevel(given));
  const int end = LastLevel(result);
  if (end == kLevelSubvolume && start == kLevelSubvolume &&
      result[Index(kLevelSubvolume)][0] != '#') {
    start = kLevelVolume;
  }
  for (int l = start; l <= end; ++l) {
    if (result[Index(l)].empty()) result[Index(l)] = implied[Index(l)];
  }

  // The result must read back as the same parts in the same places. It is
  // written in upper case, so each part read back is the upper case of the
  // part that was written. A length past 16 bits reads as SplitName would
  // read it.
  const Joined joined(result, kLevelNode, kLevelFile);
  const int16_t joined_length = static_cast<int16_t>(joined.view().size());
  Slots check;
  if (joined_length <= 0 || !SplitViews(joined.view().substr(0, static_cast<size_t>(joined_length)),
                                        NameMode::kWild, check)) {
    return err::kIllegalName;
  }
  for (int i = 0; i < kSlots; ++i) {
    if (!SameIgnoringCase(check[i], result[i])) return err::kIllegalName;
  }
  return Deliver(joined.view(), filename, maxlen, filename_length);
}

int16_t NameRules::Resolve(const char* partialname, int16_t length, char* fullname, int16_t maxlen,
                           int16_t* fullname_length, std::optional<int16_t> options,
                           const char* /*override_name*/,
                           std::optional<int16_t> /*override_length*/, const char* /*search*/,
                           std::optional<int16_t> /*search_length*/, const char* defaults,
                           std::optional<int16_t> defaults_length) const {
  if (partialname == nullptr || fullname == nullptr) return err::kMissingParameter;
  const int16_t how = options.value_or(0);
  if ((how & ~kResolveOptions) != 0) return err::kBadParameterValue;
  const bool has_defaults = defaults != nullptr && defaults_length.value_or(0) > 0;
  // A caller that resolves the same pattern again and again (a search's
  // filter does, for every name) is answered from the last result first:
  // the same input always gets the same answer, whichever way gave it.
  const std::string_view input(partialname, length > 0 ? static_cast<size_t>(length) : 0);
  const std::string_view given_defaults(has_defaults ? defaults : "",
                                        has_defaults ? static_cast<size_t>(*defaults_length) : 0);
  if (last_resolved_.valid && last_resolved_.options == how && last_resolved_.input == input &&
      last_resolved_.defaults == given_defaults) {
    return Deliver(last_resolved_.output, fullname, maxlen, fullname_length);
  }
  FullNameView full;
  if (!has_defaults && length > 0 &&
      ViewFullFileName(std::string_view(partialname, static_cast<size_t>(length)), &full)) {
    // A full name takes nothing from the defaults, whatever the options:
    // it comes back as it is, in upper case.
    if (maxlen < 0 || length > maxlen) return err::kBufferTooSmall;
    for (int16_t i = 0; i < length; ++i) fullname[i] = Upper(partialname[i]);
    if (fullname_length != nullptr) *fullname_length = length;
    return err::kNone;
  }
  NameParts name;
  if (int16_t error = SplitName(partialname, length, NameMode::kWild, &name)) return error;

  NameParts given;  // from the `defaults` parameter
  if (defaults != nullptr && defaults_length.value_or(0) > 0) {
    if (SplitName(defaults, *defaults_length, NameMode::kExact, &given) != 0)
      return err::kIllegalName;
    // Defaults name a location: a node, a volume or a subvolume, never a
    // file and never a device qualifier.
    if (!given.file.empty() || (!given.subvolume.empty() && given.subvolume[0] == '#')) {
      return err::kIllegalName;
    }
  }
  // What the defaults leave out comes from the process, except its node.
  NameParts location = given;
  if (location.volume.empty()) location.volume = process_.volume;
  if (location.subvolume.empty()) location.subvolume = process_.subvolume;

  const bool single_is_subvolume = (how & opt::kSinglePartIsSubvolume) != 0;
  const bool alone = name.node.empty() && name.volume.empty() && name.subvolume.empty();
  const bool plain_subvolume = !name.subvolume.empty() && name.subvolume[0] != '#';
  bool completed = false;  // a part came from the defaults
  if (single_is_subvolume && alone) {
    name.subvolume = std::move(name.file);
    name.file.clear();
  } else if ((how & opt::kVolumeFileGetsSubvolume) != 0 && !single_is_subvolume &&
             !name.volume.empty() && plain_subvolume && name.file.empty()) {
    // "$vol.file": the second part is the file id, in the default subvolume.
    name.file = std::move(name.subvolume);
    name.subvolume = location.subvolume;
    completed = true;
  }
  NameParts result = CompleteFrom(name, location, true);
  completed = completed || !SameParts(result, name);
  if ((how & opt::kValidate) != 0 && !single_is_subvolume && !result.volume.empty() &&
      !result.subvolume.empty() && result.subvolume[0] != '#' && result.file.empty()) {
    return err::kNoSuchDevice;  // a subvolume name where a file name was asked for
  }
  // Process defaults that are themselves unusable must not leak out as a
  // name no other procedure would accept. A name that took nothing from
  // them was legal when it was split.
  const std::string joined = result.Join();
  NameParts check;
  if (completed &&
      (joined.size() > 128 || SplitName(joined.data(), static_cast<int16_t>(joined.size()),
                                        NameMode::kWild, &check) != err::kNone)) {
    return err::kIllegalName;
  }
  last_resolved_.valid = true;
  last_resolved_.options = how;
  last_resolved_.input.assign(input);
  last_resolved_.defaults.assign(given_defaults);
  last_resolved_.output = joined;
  return Deliver(joined, fullname, maxlen, fullname_length);
}

bool IsNodeName(std::string_view s) { return IsLegalPart(s, '\\', NameMode::kExact); }
bool IsVolumeName(std::string_view s) { return IsLegalPart(s, '$', NameMode::kExact); }
bool IsQualifier(std::string_view s) { return IsLegalPart(s, '#', NameMode::kExact); }
bool IsNamePart(std::string_view s) { return IsLegalPart(s, 0, NameMode::kExact); }

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

std::vector<std::string_view> SplitAt(std::string_view s, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const size_t at = s.find(separator);
    pieces.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    s.remove_prefix(at + 1);
  }
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

}  // namespace nsk
