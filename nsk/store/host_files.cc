/*
 * Wraps the host file-system calls a node's catalog needs: building its directory tree, asking
 * whether a path is writable, spelling a path as an SQLite URI and deleting a catalog with its
 * -wal and -shm files. errno failures become Errors through ErrnoError.
 */
#include "nsk/store/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nsk {

Error ErrnoError(const std::string& what, int error_number) {
  return Fail(ErrorFromErrno(error_number), what + ": " + std::strerror(error_number));
}

Error MakeDirectories(const std::string& directory) {
  // Each prefix that ends just before a '/', and then the whole path, is made in turn. For "/a/b"
  // that is "/a", then "/a/b"; starting at 1 skips the bare root.
  for (size_t at = 1; at <= directory.size(); ++at) {
    if (at != directory.size() && directory[at] != '/') continue;
    const std::string prefix = directory.substr(0, at);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      return ErrnoError("mkdir(" + prefix + ")", errno);
    }
  }
  return Ok();
}

std::string WhyNotWritable(const std::string& path) {
  // When real and effective ids match, plain access gives the same answer; otherwise AT_EACCESS
  // makes the kernel check the effective ids.
  const int rc = geteuid() == getuid() && getegid() == getgid()
                     ? access(path.c_str(), W_OK)
                     : faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS);
  return rc == 0 ? std::string() : std::strerror(errno);
}

std::string UriPath(const std::string& path) {
  std::string uri = path.empty() || path[0] != '/' ? "file:" : "file://";
  for (char c : path) {
    if (c == '%') {
      uri += "%25";
    } else if (c == '?') {
      uri += "%3f";
    } else if (c == '#') {
      uri += "%23";
    } else {
      uri += c;
    }
  }
  return uri;
}

void RemoveCatalogFiles(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) unlink((path + suffix).c_str());
}

}  // namespace nsk
