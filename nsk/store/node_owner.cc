#include "nsk/store/node_owner.h"

#include <pwd.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "nsk/store/host_files.h"

namespace nsk {
namespace {

struct NodeFile {
  std::string path;  // as messages name it
  bool directory = false;
  bool beside_catalog = false;  // the -wal or the -shm
  bool exists = false;
  int lstat_errno = 0;  // why it could not be looked at, when it could not
  struct stat st {};

  std::string Named() const {
    return std::string(directory ? "node directory " : "node file ") + path;
  }
};

// The user's login name, else the number: both do for chown.
std::string UserName(uid_t uid) {
  std::vector<char> buffer(16 * 1024);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return entry.pw_name;
  }
  return std::to_string(uid);
}

Error Refuse(const std::string& why) { return Fail(err::kSecurity, why + " (error 48)"); }

}  // namespace

Error CheckNodeOwner(const std::string& directory, uid_t user, NodeAccess access) {
  const std::string catalog = directory + "/catalog.db";
  NodeFile files[4];
  files[0].path = directory;
  files[0].directory = true;
  files[1].path = catalog;
  files[2].path = catalog + "-wal";
  files[3].path = catalog + "-shm";
  files[2].beside_catalog = files[3].beside_catalog = true;

  // A trailing slash would make lstat follow a link.
  std::string bare = directory;
  while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
  for (NodeFile& f : files) {
    const std::string& path = f.directory ? bare : f.path;
    if (lstat(path.c_str(), &f.st) == 0) {
      f.exists = true;
    } else if (errno == ENOENT || errno == ENOTDIR) {
      if (f.directory) return Ok();  // no node here: the caller says so
    } else if (f.directory) {
      return ErrnoError("lstat(" + path + ")", errno);
    } else {
      // Said after what the directory shows: another user's directory is
      // refused as such, not as a file in it that cannot be seen.
      f.lstat_errno = errno;
    }
  }

  for (const NodeFile& f : files) {
    if (!f.exists || !S_ISLNK(f.st.st_mode)) continue;
    return Refuse(f.Named() + " is a symbolic link, whose owner and mode say nothing of what it " +
                  "points to: " +
                  (f.directory ? "set NSK_ROOT to the directory itself"
                               : "put the file itself in its place"));
  }

  // Whose node it must be: the runner's; for root opening a node, the
  // catalog's owner (else the directory's), as SQLite keeps it.
  uid_t owner = user;
  std::string whose = "who runs this";
  const bool root_opens = user == 0 && access == NodeAccess::kOpen;
  if (root_opens) {
    const NodeFile& reference = files[1].exists ? files[1] : files[0];
    owner = reference.st.st_uid;
    whose = "who owns " + reference.path;
  }
  for (const NodeFile& f : files) {
    if (!f.exists || f.st.st_uid == owner) continue;
    const std::string owner_name = UserName(owner);  // looked up only to refuse
    const std::string head = f.Named() + " belongs to user " + UserName(f.st.st_uid) +
                             ", not to user " + owner_name + ", " + whose + ": ";
    if (f.beside_catalog) {
      // Taking it over would let its pages in: the fix is to remove it.
      return Refuse(head + "SQLite would read it into the catalog; remove it (rm " + f.path +
                    "), or chown " + owner_name + " " + f.path + " if it is " + owner_name +
                    "'s own");
    }
    return Refuse(head +
                  (root_opens ? "a node's files must all be one user's"
                              : "a node's files must all belong to the one who opens it") +
                  "; chown " + owner_name + " " + f.path);
  }

  for (const NodeFile& f : files) {
    if (!f.exists) continue;
    const bool group = (f.st.st_mode & S_IWGRP) != 0;
    const bool others = (f.st.st_mode & S_IWOTH) != 0;
    if (!group && !others) continue;
    const char* by = group && others ? "its group and others" : group ? "its group" : "others";
    return Refuse(f.Named() + " is writable by " + by +
                  ", so more than its owner could change the node: chmod go-w " + f.path);
  }

  // A file that could not be looked at is never let through.
  for (const NodeFile& f : files) {
    if (f.lstat_errno != 0) return ErrnoError("lstat(" + f.path + ")", f.lstat_errno);
  }
  return Ok();
}

}  // namespace nsk
