/*
 * Checks LegalOwner and LegalSecurity against strings that must pass and strings that must fail.
 * An owner is two dot-separated names, each starting with a letter and made only of letters and
 * digits. "GROUP123.USER1234" passes but "GROUP1234.USER" fails, which caps the first name below
 * nine characters. A security string is exactly four characters from A, G, O or -, in either case.
 */
#include "nsk/format/file_security.h"

#include <gtest/gtest.h>

namespace nsk {
namespace {

TEST(FileSecurityTest, Owners) {
  const char* legal[] = {"SUPER.SUPER", "sales.joe", "A.B", "GROUP123.USER1234", "A1.Z9"};
  for (const char* owner : legal) EXPECT_TRUE(LegalOwner(owner)) << owner;
  const char* illegal[] = {"",     "SUPER", ".SUPER", "SUPER.", "A.B.C",          "1A.B",
                           "A.9B", "A B.C", "A.B*",   "A..B",   "GROUP1234.USER", "$A.B"};
  for (const char* owner : illegal) EXPECT_FALSE(LegalOwner(owner)) << owner;
}

TEST(FileSecurityTest, SecurityStrings) {
  const char* legal[] = {"AAAA", "AGO-", "----", "ogag"};
  for (const char* security : legal) EXPECT_TRUE(LegalSecurity(security)) << security;
  const char* illegal[] = {"", "AAA", "AAAAA", "AAAN", "A A ", "AG0-", "****"};
  for (const char* security : illegal) EXPECT_FALSE(LegalSecurity(security)) << security;
}

}  // namespace
}  // namespace nsk
