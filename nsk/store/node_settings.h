// The node as a whole: where it lives on the host and the settings fixed
// when it is created (node name, operating-system version, process
// defaults). The catalog stores the settings (nsk/store/catalog.h); the system
// procedures report them (nsk/process/system_info.h).
#ifndef KEYMEND_NSK_STORE_NODE_SETTINGS_H_
#define KEYMEND_NSK_STORE_NODE_SETTINGS_H_

#include <cstdint>
#include <string>

namespace nsk {

// The directory of the node: $NSK_ROOT, else $XDG_DATA_HOME/nsk, else
// $HOME/.local/share/nsk. Empty when none of the variables is set.
std::string NodeDirectory();

// The node-wide settings, fixed when the node is created.
struct NodeSettings {
  std::string node_name = "\\NODE";            // "\" + 1 to 7 letters/digits, first a letter
  int16_t os_version = (('H' + 10) << 8) | 6;  // series letter + 10, release: "H06"
  int16_t os_update = 29;                      // update number: ".29"
  std::string default_volume = "$DATA";        // process defaults unless NSK_DEFAULTS
  std::string default_subvolume = "USER";
};

// Settings for a new node: the host name (its first label, upper case, cut
// to 7 characters) as node name when it makes a legal node name, else
// "\NODE"; the other fields as above.
NodeSettings DefaultNodeSettings();

// "H06.29" into the two version words. False, and outputs untouched, when
// `text` is not a letter, two digits, a dot and one or two digits (release
// and update 0 to 99).
bool ParseOsVersion(const std::string& text, int16_t* version, int16_t* update);

// The two version words as "H06.29".
std::string FormatOsVersion(int16_t version, int16_t update);

}  // namespace nsk

#endif  // KEYMEND_NSK_STORE_NODE_SETTINGS_H_
