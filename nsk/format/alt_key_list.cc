#include "nsk/format/alt_key_list.h"

#include <algorithm>
#include <bit>

#include "nsk/format/names.h"
#include "sys/numbers.h"

namespace nsk {

// The catalog stores label words little-endian and hands them to the
// program as they are.
static_assert(std::endian::native == std::endian::little,
              "the emulated platform supports little-endian hosts only");

namespace {

void PutWord(std::string* out, int16_t word) {
  const uint16_t w = static_cast<uint16_t>(word);
  out->push_back(static_cast<char>(w & 0xFF));
  out->push_back(static_cast<char>(w >> 8));
}

class WordReader {
 public:
  explicit WordReader(const std::string& bytes) : bytes_(bytes) {}
  bool Word(int16_t* word) {
    if (bytes_.size() - at_ < 2) return false;
    const auto lo = static_cast<uint8_t>(bytes_[at_]);
    const auto hi = static_cast<uint8_t>(bytes_[at_ + 1]);
    *word = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
    at_ += 2;
    return true;
  }
  bool Bytes(size_t n, std::string* out) {
    if (bytes_.size() - at_ < n) return false;
    *out = bytes_.substr(at_, n);
    at_ += n;
    return true;
  }
  size_t left() const { return bytes_.size() - at_; }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
};

// The word at byte `at` of `bytes`, as a signed count.
int Word(std::string_view bytes, size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) |
                              (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

}  // namespace

std::string EncodeAltKeyList(const AltKeyList& list) {
  std::string out;
  PutWord(&out, static_cast<int16_t>(list.keys.size()));
  for (const AltKey& k : list.keys) {
    for (int16_t w : {k.specifier, k.length, k.offset, k.file_number, k.null_value, k.attributes}) {
      PutWord(&out, w);
    }
  }
  PutWord(&out, static_cast<int16_t>(list.files.size()));
  for (const std::string& f : list.files) PutWord(&out, static_cast<int16_t>(f.size()));
  for (const std::string& f : list.files) out += f;
  return out;
}

std::string DecodeAltKeyList(const std::string& bytes, AltKeyList* list) {
  *list = AltKeyList();
  if (bytes.empty()) return "";
  WordReader in(bytes);
  int16_t n = 0;
  if (!in.Word(&n)) return "the key count is cut off";
  if (n < 0) return "the key count is " + std::to_string(n);
  for (int i = 0; i < n; ++i) {
    AltKey k;
    if (!in.Word(&k.specifier) || !in.Word(&k.length) || !in.Word(&k.offset) ||
        !in.Word(&k.file_number) || !in.Word(&k.null_value) || !in.Word(&k.attributes)) {
      return "the list ends inside key descriptor " + std::to_string(i) + " of " +
             std::to_string(n);
    }
    list->keys.push_back(k);
  }
  int16_t m = 0;
  if (!in.Word(&m)) return "the file count is missing";
  if (m < 0) return "the file count is " + std::to_string(m);
  std::vector<int16_t> lengths(static_cast<size_t>(m));
  for (int16_t& length : lengths) {
    if (!in.Word(&length)) return "the list ends inside the name lengths";
    if (length < 0) return "a name length is " + std::to_string(length);
  }
  for (size_t i = 0; i < lengths.size(); ++i) {
    std::string name;
    if (!in.Bytes(static_cast<size_t>(lengths[i]), &name)) {
      return "the list ends inside file name " + std::to_string(i);
    }
    list->files.push_back(name);
  }
  if (in.left() != 0) return std::to_string(in.left()) + " bytes follow the last name";
  return "";
}

AltKeyItems CutAltKeyItems(std::string_view stored) {
  static constexpr char kNoKeys[4] = {0, 0, 0, 0};
  if (stored.empty()) stored = std::string_view(kNoKeys, sizeof kNoKeys);
  AltKeyItems items;
  size_t at = 0;
  auto take = [&stored, &at](size_t n) {
    const size_t count = std::min(n, stored.size() - at);
    const std::string_view piece = stored.substr(at, count);
    at += count;
    return piece;
  };
  auto count_at = [&stored](size_t offset) {
    return offset + 2 <= stored.size() ? std::max(0, Word(stored, offset)) : 0;
  };
  const int n = count_at(0);
  items.value[0] = take(2);
  items.value[1] = take(12 * static_cast<size_t>(n));
  const int m = count_at(at);
  items.value[2] = take(2);
  items.value[3] = take(2 * static_cast<size_t>(m));
  items.value[4] = stored.substr(at);
  return items;
}

bool IsEmptyAltKeyList(const std::string& bytes) {
  AltKeyList list;
  return DecodeAltKeyList(bytes, &list).empty() && list.keys.empty() && list.files.empty();
}

int16_t CheckAltKeyListForWrite(const std::string& list, int16_t* item) {
  auto fail = [item](int16_t index) {
    *item = index;
    return sys::err::kIllegalCount;
  };
  size_t at = 0;
  if (list.size() < 2) return fail(0);
  const int n = Word(list, 0);
  if (n < 0) return fail(0);
  at = 2 + 12 * static_cast<size_t>(n);
  if (list.size() < at) return fail(1);
  for (int k = 0; k < n; ++k) {
    // The fourth word of each descriptor.
    const int file_number = Word(list, 2 + 12 * static_cast<size_t>(k) + 6);
    if (file_number < 0 || file_number >= sys::kMaxAltKeyFilesInLabel) return fail(1);
  }
  if (list.size() < at + 2) return fail(2);
  const int m = Word(list, at);
  if (m < 0 || m > sys::kMaxAltKeyFilesInLabel) return fail(2);
  at += 2;
  if (list.size() < at + 2 * static_cast<size_t>(m)) return fail(3);
  std::vector<int> lengths;
  size_t total = 0;
  for (int i = 0; i < m; ++i) {
    const int length = Word(list, at + 2 * i);
    if (length < 1 || length > 35) return fail(3);
    lengths.push_back(length);
    total += length;
  }
  at += 2 * static_cast<size_t>(m);
  if (list.size() != at + total) return fail(list.size() < at + total ? 3 : 4);
  for (int length : lengths) {
    NameParts parts;
    if (SplitName(list.data() + at, static_cast<int16_t>(length), NameMode::kExact, &parts) != 0 ||
        parts.volume.empty() || parts.subvolume.empty() || parts.file.empty() ||
        parts.subvolume[0] == '#') {
      return fail(4);
    }
    at += length;
  }
  return sys::err::kNone;
}

std::string AltFileIdentity(std::string_view name, std::string_view local_node) {
  std::string identity = UpperCase(name);
  if (identity.empty() || identity[0] != '\\') return identity;
  const size_t dot = identity.find('.');
  if (dot == std::string::npos) return identity;
  if (std::string_view(identity).substr(0, dot) == UpperCase(local_node)) {
    identity.erase(0, dot + 1);
  }
  return identity;
}

}  // namespace nsk
