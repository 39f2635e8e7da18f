// The Unix usage of keymend: what `keymend --help` prints, before any node
// is opened (the launcher answers it; the program's own help is -HELP).
#ifndef KEYMEND_DRIVER_UNIX_USAGE_H_
#define KEYMEND_DRIVER_UNIX_USAGE_H_

namespace keymend {

extern const char kUnixUsage[];

}  // namespace keymend

#endif  // KEYMEND_DRIVER_UNIX_USAGE_H_
