/*
 * Fixes the numeric codes that ErrorFromSqlite and ErrorFromErrno return, and which of them
 * IsRetryable accepts. Most extended SQLite codes map like their primary code. The exceptions are
 * SQLITE_IOERR_NOMEM, which gives 31, and the constraint kinds, which split between 10, 14 and
 * 590.
 */
#include "nsk/store/host_errors.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>

namespace nsk {
namespace {

TEST(HostErrorsTest, SqliteCodes) {
  struct Case {
    int code;
    int16_t error;
  } cases[] = {
      {SQLITE_OK, 0},
      {SQLITE_DONE, 0},
      {SQLITE_BUSY, 40},
      {SQLITE_BUSY_SNAPSHOT, 40},
      {SQLITE_LOCKED, 40},
      {SQLITE_FULL, 43},
      {SQLITE_NOLFS, 45},
      {SQLITE_IOERR, 190},
      {SQLITE_IOERR_WRITE, 190},
      {SQLITE_IOERR_FSYNC, 190},
      {SQLITE_IOERR_NOMEM, 31},
      {SQLITE_CORRUPT, 59},
      {SQLITE_NOTADB, 59},
      {SQLITE_CANTOPEN, 66},
      {SQLITE_READONLY, 48},
      {SQLITE_CONSTRAINT_UNIQUE, 10},
      {SQLITE_CONSTRAINT_PRIMARYKEY, 10},
      {SQLITE_CONSTRAINT_FOREIGNKEY, 14},
      {SQLITE_CONSTRAINT_CHECK, 590},
      {SQLITE_ERROR, 53},
  };
  // The expected code comes first; on a mismatch the SQLite code is printed.
  for (const Case& c : cases) EXPECT_EQ(c.error, ErrorFromSqlite(c.code)) << c.code;
}

// While the catalog's tables are checked, a statement that names a table
// or column the file lacks fails with SQLITE_ERROR: the file is bad. Every
// other code keeps its meaning there.
TEST(HostErrorsTest, SqliteCodesWhileCheckingTheSchema) {
  struct Case {
    int code;
    int16_t error;
  } cases[] = {
      {SQLITE_ERROR, 59},
      {SQLITE_ERROR_MISSING_COLLSEQ, 59},
      {SQLITE_OK, 0},
      {SQLITE_DONE, 0},
      {SQLITE_BUSY, 40},
      {SQLITE_IOERR_READ, 190},
      {SQLITE_NOTADB, 59},
      {SQLITE_NOMEM, 31},
      {SQLITE_CONSTRAINT_UNIQUE, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error, ErrorFromSqlite(c.code, SqliteContext::kSchemaCheck)) << c.code;
  }
  // Without that context, the extended code falls back to plain SQLITE_ERROR's 53.
  EXPECT_EQ(53, ErrorFromSqlite(SQLITE_ERROR_MISSING_COLLSEQ));
}

TEST(HostErrorsTest, ErrnoValues) {
  // EINTR maps to 0, the same as no error at all.
  struct Case {
    int errno_value;
    int16_t error;
  } cases[] = {
      {0, 0},       {EINTR, 0},  {EAGAIN, 40},  {ENOSPC, 43}, {EDQUOT, 43},
      {EFBIG, 45},  {EIO, 190},  {EPIPE, 201},  {EACCES, 48}, {ENOENT, 11},
      {EEXIST, 10}, {EBADF, 16}, {EINVAL, 590}, {ENOMEM, 31}, {ELOOP, 53},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error, ErrorFromErrno(c.errno_value)) << c.errno_value;
}

// 40 is the code that SQLITE_BUSY, SQLITE_LOCKED and EAGAIN all map to, and it is the only one
// checked here that IsRetryable accepts.
TEST(HostErrorsTest, OnlyALockIsWorthAnotherTry) {
  EXPECT_TRUE(IsRetryable(40));
  for (int16_t e : {0, 11, 43, 45, 48, 59, 111, 190, 201}) EXPECT_FALSE(IsRetryable(e)) << e;
}

}  // namespace
}  // namespace nsk
