// The host's files under a node: its directory, catalog.db and the -wal
// and -shm files SQLite keeps beside it. Small helpers of the catalog that
// talk to the host file system directly, each failure an Error through the
// one table of host errors (host_errors.h).
#ifndef KEYMEND_NSK_STORE_HOST_FILES_H_
#define KEYMEND_NSK_STORE_HOST_FILES_H_

#include <string>

#include "nsk/store/host_errors.h"

namespace nsk {

// The Error for errno value `error_number` while doing `what`: its Guardian
// number, and "what: strerror" for people ("mkdir(/x): Permission denied").
Error ErrnoError(const std::string& what, int error_number);

// Makes `directory` and its missing parents, mode 0700. Parts that exist
// already are left as they are.
Error MakeDirectories(const std::string& directory);

// Why this process may not write `path`, in the host's words, or "" when
// it may. The kernel answers for the effective ids and, unlike the mode
// bits, also refuses root on a read-only mount or an immutable file.
std::string WhyNotWritable(const std::string& path);

// `path` as an SQLite URI path ("file:..."), to which the caller appends
// its query: the three characters a URI gives a meaning escaped, and an
// absolute path behind an empty authority. The one form in which a path
// reaches SQLite, which reads a bare name that begins with "file:" as a
// URI of its own.
std::string UriPath(const std::string& path);

// Removes the catalog `path` with its -wal and -shm files, whichever exist:
// what a node whose creation failed leaves behind.
void RemoveCatalogFiles(const std::string& path);

}  // namespace nsk

#endif  // KEYMEND_NSK_STORE_HOST_FILES_H_
