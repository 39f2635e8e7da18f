// Host failures as Guardian error numbers, in one place.
//
// Everything below the seam fails with a Guardian file-system error number
// and, for people, a message that names what failed in the host's words
// ("open(/x/catalog.db): Permission denied"). The table that turns SQLite
// result codes and errno values into numbers lives in host_errors.cc and is
// copied into docs/CATALOG.md.
#ifndef KEYMEND_NSK_STORE_HOST_ERRORS_H_
#define KEYMEND_NSK_STORE_HOST_ERRORS_H_

#include <cstdint>
#include <string>

#include "sys/numbers.h"

namespace nsk {

// Guardian error numbers, as the seam names them.
namespace err = ::sys::err;

// A failure: a Guardian error number, 0 for none, and a message for people.
// The message is empty when the number says it all.
struct Error {
  int16_t code = err::kNone;
  std::string message;
  // A write whose COMMIT failed after its change may have reached the
  // write-ahead log: whether it took effect is known only once the node is
  // opened again and SQLite recovers the log. Only the writes that say so
  // set it.
  bool outcome_unknown = false;

  bool ok() const { return code == err::kNone; }
};

inline Error Ok() { return Error{}; }
inline Error Fail(int16_t code, std::string message = std::string()) {
  return Error{code, std::move(message)};
}

// What the store was doing when SQLite answered, where that changes what
// the answer means.
enum class SqliteContext {
  kAny,
  // Checking that the file holds the catalog's tables: preparing its
  // statements or bringing its tables forward. SQLITE_ERROR there (no such
  // table or column, a table there already) says the file is not the
  // catalog it claims to be: 59, not 53.
  kSchemaCheck,
};

// The Guardian number for an SQLite result code (primary or extended) met
// in `context`. 0 for SQLITE_OK, SQLITE_ROW and SQLITE_DONE.
int16_t ErrorFromSqlite(int sqlite_code, SqliteContext context = SqliteContext::kAny);

// The Guardian number for an errno value. 0 for 0. EINTR maps to 0 as well:
// callers retry an interrupted call themselves and never report it.
int16_t ErrorFromErrno(int errno_value);

// True when trying the same operation again may succeed: the error comes
// from a passing condition (a lock held by another process, an interrupted
// call), not from the data, the request or a broken device. FILEERROR
// answers "retry" only for these.
bool IsRetryable(int16_t guardian_error);

}  // namespace nsk

#endif  // KEYMEND_NSK_STORE_HOST_ERRORS_H_
