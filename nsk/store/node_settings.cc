/*
 * Finds the node directory from the environment, derives default settings from the host name, and
 * converts the operating-system version between text such as "H06.29" and two words.
 */
#include "nsk/store/node_settings.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nsk/format/names.h"

namespace nsk {

std::string NodeDirectory() {
  auto env = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
  };
  // The first non-empty variable wins; an empty one counts as unset.
  if (std::string root = env("NSK_ROOT"); !root.empty()) return root;
  if (std::string xdg = env("XDG_DATA_HOME"); !xdg.empty()) return xdg + "/nsk";
  if (std::string home = env("HOME"); !home.empty()) return home + "/.local/share/nsk";
  return std::string();
}

NodeSettings DefaultNodeSettings() {
  NodeSettings settings;
  char host[256] = {0};
  // Passing one byte less than the buffer keeps a terminating zero even when the name is cut.
  if (gethostname(host, sizeof host - 1) == 0) {
    // Takes the label before the first dot, cut to 7 characters. For example, "alphaserver.x"
    // gives "\ALPHASE", which is kept only if it passes IsLegalPart.
    std::string label(host, std::strcspn(host, "."));
    label = "\\" + UpperCase(label.substr(0, 7));
    if (IsLegalPart(label, '\\', NameMode::kExact)) settings.node_name = label;
  }
  return settings;
}

bool ParseOsVersion(const std::string& text, int16_t* version, int16_t* update) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const size_t n = text.size();
  if (n < 5 || n > 6 || !digit(text[1]) || !digit(text[2]) || text[3] != '.' || !digit(text[4]) ||
      (n == 6 && !digit(text[5]))) {
    return false;
  }
  const char letter = UpperCase(text.substr(0, 1))[0];
  if (letter < 'A' || letter > 'Z') return false;
  const int release = (text[1] - '0') * 10 + (text[2] - '0');
  // "H06.29" gives release 6 and update 29, with the letter plus 10 in the high byte; "H06.5"
  // gives update 5.
  const int upd = n == 6 ? (text[4] - '0') * 10 + (text[5] - '0') : text[4] - '0';
  *version = static_cast<int16_t>(((letter + 10) << 8) | release);
  *update = static_cast<int16_t>(upd);
  return true;
}

std::string FormatOsVersion(int16_t version, int16_t update) {
  char text[32];
  // Reverses ParseOsVersion and always prints a two-digit update, so "H06.5" formats back as
  // "H06.05".
  std::snprintf(text, sizeof text, "%c%02d.%02d", static_cast<char>(((version >> 8) & 0xFF) - 10),
                version & 0xFF, static_cast<int>(update));
  return text;
}

}  // namespace nsk
