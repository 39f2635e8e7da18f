// How nskfile writes text it did not make itself: names read from labels,
// which may hold any bytes, as plain text and as JSON strings.
#ifndef KEYMEND_TOOLS_TEXT_H_
#define KEYMEND_TOOLS_TEXT_H_

#include <string>

namespace nskfile {

// `s` as a JSON string, quotes included; bytes that are not printable ASCII
// as \u00XX.
std::string JsonString(const std::string& s);

// `s` as it is, with bytes that do not print as \xXX.
std::string Printable(const std::string& s);

}  // namespace nskfile

#endif  // KEYMEND_TOOLS_TEXT_H_
