// How nskfile's options spell the parts of an alternate-key list: a key
// descriptor as SPEC:LEN:OFFSET:FILENO, a raw label as hexadecimal, and a
// key specifier as its two characters. The list itself is encoded and
// decoded by nsk/format/alt_key_list.h.
#ifndef KEYMEND_TOOLS_ALT_KEY_OPTION_H_
#define KEYMEND_TOOLS_ALT_KEY_OPTION_H_

#include <cstdint>
#include <string>

#include "nsk/format/alt_key_list.h"

namespace nskfile {

// Reads SPEC:LEN:OFFSET:FILENO (SPEC two characters, the others numbers
// 0 to 32767). Returns "" or what is wrong; *key is set on success only.
std::string ParseAltKeyOption(const std::string& text, nsk::AltKey* key);

// Reads hexadecimal digits, two a byte, any case; blanks are skipped.
// Returns "" or what is wrong; *bytes is set on success only.
std::string ParseHex(const std::string& text, std::string* bytes);

// The specifier word as its two characters, a character that does not
// print shown as '?'.
std::string SpecifierText(int16_t specifier);

}  // namespace nskfile

#endif  // KEYMEND_TOOLS_ALT_KEY_OPTION_H_
