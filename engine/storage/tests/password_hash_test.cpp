#include "engine/storage/password_hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

// Records of the older form, as stored worlds hold them (PBKDF2-HMAC-SHA-256, 32 bytes, made
// by an independent implementation).
struct LegacyCase {
  std::string password;
  const char* record;
};
const LegacyCase LEGACY[] = {
    {"correct horse",
     "pbkdf2-sha256$1000$30313233343536373839616263646566$"
     "70183c0f60ee9e0441f64efab334e17f97a17f2073f7dd5acba3d3f12af09383"},
    {"",
     "pbkdf2-sha256$3$73616c7473616c7473616c74$"
     "89a6ef1c257d86ba2b4dba10b132bd024f77e47754d54322c513f6ca547d8b7c"},
    {std::string("p\xc3\xa4ssw\xc3\xb6rd\0x", 12),
     "pbkdf2-sha256$100000$000102030405060708090a0b0c0d0e0f$"
     "3141270eb352e756b067d29419661f117852cd00257d280b1101098f5be305a3"},
};

TEST(PasswordHash, OlderRecordsVerifyAndAreRewrittenInTheCurrentForm) {
  for (const LegacyCase& c : LEGACY) {
    ASSERT_TRUE(is_password_hash(c.record)) << c.record;
    PasswordCheck ok = check_password(c.record, c.password);
    ASSERT_TRUE(ok.matches) << c.record;
    ASSERT_TRUE(ok.rewritten.has_value());
    EXPECT_TRUE(ok.rewritten->starts_with("$argon2id$")) << *ok.rewritten;
    EXPECT_TRUE(is_password_hash(*ok.rewritten));
    // The rewritten record verifies the same password and is current: no second rewrite.
    PasswordCheck again = check_password(*ok.rewritten, c.password);
    EXPECT_TRUE(again.matches);
    EXPECT_FALSE(again.rewritten.has_value());
    EXPECT_FALSE(check_password(*ok.rewritten, c.password + "x").matches);
    // A wrong password matches nothing and rewrites nothing.
    for (const std::string& wrong : {c.password + " ", std::string("x"), std::string()}) {
      if (wrong == c.password) continue;
      PasswordCheck bad = check_password(c.record, wrong);
      EXPECT_FALSE(bad.matches) << c.record << " / " << wrong;
      EXPECT_FALSE(bad.rewritten.has_value());
    }
  }
}

TEST(PasswordHash, NoPasswordAndTextsThatAreNoRecord) {
  EXPECT_TRUE(check_password("", "").matches);
  EXPECT_FALSE(check_password("", "anything").matches);
  // A stored text that is not a record matches nothing, not even itself.
  EXPECT_FALSE(check_password("hunter2", "hunter2").matches);
  EXPECT_FALSE(check_password("$argon2id$hunter2", "$argon2id$hunter2").matches);
}

TEST(PasswordHash, RecognisesOnlyWellFormedRecords) {
  const std::string good = LEGACY[0].record;
  const std::string current = *check_password(good, LEGACY[0].password).rewritten;
  const std::string h64(64, 'a');
  const std::vector<std::string> bad = {
      "",
      "hunter2",
      "pbkdf2-sha256$3$30313233343536373839616263646566",
      "pbkdf2-sha256$0$3031323334353637$" + h64,
      "pbkdf2-sha256$-1$3031323334353637$" + h64,
      "pbkdf2-sha256$99999999999$3031323334353637$" + h64,
      "pbkdf2-sha256$3$30$" + h64,                          // salt too short
      "pbkdf2-sha256$3$303132333435363g$" + h64,            // not hex
      "pbkdf2-sha256$3$3031323334353637$" + h64.substr(2),  // hash too short
      "pbkdf2-sha256$3$3031323334353637$" + h64 + "$x",
      "sha1$3$3031323334353637$" + h64,
      good + " ",
      "$argon2id$",
      "$argon2id$v=19$m=65536,t=2,p=1$",
      "$scrypt$" + current.substr(10),
      current + std::string(200, 'a'),  // longer than any record
      current.substr(0, 20) + std::string(1, '\0') + current.substr(21),
  };
  for (const std::string& b : bad) EXPECT_FALSE(is_password_hash(b)) << b;
}

}  // namespace
}  // namespace engine
