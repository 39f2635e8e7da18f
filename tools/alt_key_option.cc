#include "tools/alt_key_option.h"

#include <charconv>
#include <vector>

namespace nskfile {
namespace {

bool ParseWord(const std::string& text, int16_t* value) {
  int parsed = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
  if (ec != std::errc() || ptr != end || parsed < 0 || parsed > 32767) return false;
  *value = static_cast<int16_t>(parsed);
  return true;
}

}  // namespace

std::string ParseAltKeyOption(const std::string& text, nsk::AltKey* key) {
  const std::string form = "\"" + text + "\" is not SPEC:LEN:OFFSET:FILENO";
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t colon = text.find(':', start);
    fields.push_back(text.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (fields.size() != 4) return form;
  if (fields[0].size() != 2) return form + " (SPEC is two characters)";
  nsk::AltKey parsed;
  parsed.specifier = static_cast<int16_t>(static_cast<uint8_t>(fields[0][0]) << 8 |
                                          static_cast<uint8_t>(fields[0][1]));
  if (!ParseWord(fields[1], &parsed.length) || !ParseWord(fields[2], &parsed.offset) ||
      !ParseWord(fields[3], &parsed.file_number)) {
    return form + " (LEN, OFFSET and FILENO are numbers 0 to 32767)";
  }
  *key = parsed;
  return "";
}

std::string ParseHex(const std::string& text, std::string* bytes) {
  std::string out;
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::string("'") + c + "' is not a hexadecimal digit";
    }
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<char>(high << 4 | digit));
      high = -1;
    }
  }
  if (high >= 0) return "an odd number of hexadecimal digits";
  *bytes = std::move(out);
  return "";
}

std::string SpecifierText(int16_t specifier) {
  const uint16_t w = static_cast<uint16_t>(specifier);
  std::string text;
  for (unsigned c : {static_cast<unsigned>(w >> 8), static_cast<unsigned>(w & 0xFF)}) {
    text.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  }
  return text;
}

}  // namespace nskfile
