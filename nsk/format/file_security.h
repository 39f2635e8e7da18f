// A file's owner and security string: which texts are legal. The catalog
// checks them before it stores a file, and nskfile before it asks it to.
//
//   owner     "GROUP.USER": two parts of 1 to 8 letters or digits, the
//             first of each a letter
//   security  four characters, for read, write, execute and purge: each
//             A (any user), G (the owner's group), O (the owner) or - (the
//             super user only)
//
// Both checks ignore case; the catalog stores upper case. Who may do what
// with these strings is the labels' business (nsk/store/labels.h).
#ifndef KEYMEND_NSK_FORMAT_FILE_SECURITY_H_
#define KEYMEND_NSK_FORMAT_FILE_SECURITY_H_

#include <string>

namespace nsk {

// True when `owner` is a legal owner, GROUP.USER.
bool LegalOwner(const std::string& owner);

// True when `security` is a legal security string.
bool LegalSecurity(const std::string& security);

}  // namespace nsk

#endif  // KEYMEND_NSK_FORMAT_FILE_SECURITY_H_
