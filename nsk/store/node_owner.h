// Who may open a node. SQLite trusts the files it finds beside catalog.db:
// it reads a -wal as part of the database and checkpoints its pages into
// the file. So whoever may write the node directory, or has a file of his
// own there, may write the node. Before SQLite sees any path of it, the
// node's directory, catalog.db, catalog.db-wal and catalog.db-shm (those
// that exist) must:
//
//   1. be themselves, not symbolic links: a link's owner and mode say
//      nothing of what it points to;
//   2. all belong to one user, the one who runs this. Root may open a node
//      that is wholly another user's (SQLite gives what root makes there to
//      the catalog's owner), but makes a node only in a directory of its
//      own, since the catalog it makes is root's;
//   3. not be writable by group or others, whoever runs this, root too. An
//      ACL that lets another user write shows in the group bits as well.
//
// The files are looked at with lstat, in the order above, and the first
// thing found wrong is the answer: 48 with one line that names the path
// and the fix. The node directory can change only through its owner once
// it passes, so what SQLite opens next is what was looked at; the
// directories above it are not looked at.
#ifndef KEYMEND_NSK_STORE_NODE_OWNER_H_
#define KEYMEND_NSK_STORE_NODE_OWNER_H_

#include <sys/types.h>

#include <string>

#include "nsk/store/host_errors.h"

namespace nsk {

enum class NodeAccess {
  kOpen,    // an existing node
  kCreate,  // a new catalog in `directory`, which exists
};

// 0 when a process whose effective user is `user` may open (or create a
// node in) `directory` by the rules above; else 48 naming the path at
// fault and the fix. A file that does not exist is passed over, the
// directory included: saying that a node is missing is the caller's job.
// Any other failure of lstat is that failure's error.
Error CheckNodeOwner(const std::string& directory, uid_t user, NodeAccess access);

}  // namespace nsk

#endif  // KEYMEND_NSK_STORE_NODE_OWNER_H_
