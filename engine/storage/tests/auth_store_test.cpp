/*
 * Runs the same tests on the memory store and on the one inside the world database, so both must
 * behave alike. Most tests save, call reopen() and then load, which shows that the data outlives
 * the open store. Password checks go through real records, so the rewrite of an older one is
 * tested from end to end.
 */
#include "engine/storage/auth_store.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/storage/password_hash.h"
#include "engine/storage/tests/store_backends.h"
#include "engine/testing/temp_dir.h"

namespace engine {
namespace {

using engine::testing::TempDir;

template <class Backend>
using AuthStoreTest = testing::StoreTest<Backend, AuthStore>;

using Backends = ::testing::Types<testing::MemoryBackend<AuthStore, MemoryAuthStore>,
                                  testing::DatabaseBackend<AuthStore, &WorldDatabase::auth>>;
TYPED_TEST_SUITE(AuthStoreTest, Backends);

AuthRecord sample(std::string name, std::string password = "") {
  AuthRecord r;
  r.name = std::move(name);
  r.password = std::move(password);
  // The quote and semicolon would break SQL built by pasting text. The explicit length, 3 + 1 + 4
  // = 8, keeps the NUL and what follows it, which a plain literal would lose.
  r.privileges = {"interact", "shout", "fly", "odd'priv;\"", std::string("nul\0priv", 8)};
  r.last_login = 1700000000;
  return r;
}

TYPED_TEST(AuthStoreTest, RecordsRoundTrip) {
  // A record of the older form ("secret"), as stored worlds hold them.
  const std::string hash =
      "pbkdf2-sha256$2$73616c7473616c7473616c74$"
      "303d3bb1209765e05c03875f28fe121b38403c4315746e90ea0f8976188681eb";
  // The names cover plain ASCII, UTF-8 beyond ASCII and text that looks like SQL; the middle
  // record also carries a password hash.
  const std::vector<AuthRecord> records = {sample("sam"), sample("Zoë", hash),
                                           sample("x'); DROP TABLE auth; --")};
  for (const AuthRecord& r : records) this->store->save(r);
  // A record with nothing but a name must come back as well, not be taken for a missing one.
  AuthRecord none;
  none.name = "newcomer";
  this->store->save(none);
  this->reopen();
  for (const AuthRecord& r : records) EXPECT_EQ(this->store->load(r.name), r) << r.name;
  EXPECT_EQ(this->store->load("newcomer"), none);
  EXPECT_TRUE(check_password(this->store->load("Zoë")->password, "secret").matches);
  EXPECT_FALSE(this->store->load("nobody").has_value());
}

TYPED_TEST(AuthStoreTest, SavingAgainReplacesPrivileges) {
  this->store->save(sample("sam"));
  AuthRecord r = sample("sam");
  // One privilege replaces five, so the comparison below fails if a save only adds to the old
  // list.
  r.privileges = {"interact"};
  r.last_login = 1800000000;
  this->store->save(r);
  this->reopen();
  EXPECT_EQ(this->store->load("sam"), r);
}

TYPED_TEST(AuthStoreTest, ClearTextPasswordIsNeverStored) {
  this->store->save(sample("sam"));
  // The second text has the right fields, but its salt is 1 byte where at least 8 are needed, and
  // its hash is 1 byte instead of 32. The single space shows that blank is not the same as empty.
  for (const char* pw : {"hunter2", "pbkdf2-sha256$1$00$00", " "}) {
    // sam already has a record and eve has none, so the refusal is tested for both replacing and
    // adding.
    EXPECT_THROW(this->store->save(sample("sam", pw)), std::invalid_argument) << pw;
    EXPECT_THROW(this->store->save(sample("eve", pw)), std::invalid_argument) << pw;
  }
  this->reopen();
  EXPECT_EQ(this->store->load("sam"), sample("sam"));
  EXPECT_FALSE(this->store->load("eve").has_value());
}

TYPED_TEST(AuthStoreTest, CheckingAPasswordRewritesAnOlderRecord) {
  const std::string old_record =
      "pbkdf2-sha256$2$73616c7473616c7473616c74$"
      "303d3bb1209765e05c03875f28fe121b38403c4315746e90ea0f8976188681eb";
  this->store->save(sample("sam", old_record));
  // A wrong password changes nothing.
  EXPECT_FALSE(check_player_password(*this->store, "sam", "Secret"));
  // "Secret" differs from the right password only in its first letter, and the failed check must
  // leave the stored text as it was.
  EXPECT_EQ(this->store->load("sam")->password, old_record);
  EXPECT_FALSE(check_player_password(*this->store, "nobody", "secret"));
  ASSERT_TRUE(check_player_password(*this->store, "sam", "secret"));
  this->reopen();
  AuthRecord after = *this->store->load("sam");
  EXPECT_TRUE(after.password.starts_with("$argon2id$")) << after.password;
  EXPECT_EQ(after.privileges, sample("sam").privileges);  // only the password changed
  EXPECT_TRUE(check_player_password(*this->store, "sam", "secret"));
  // A rewrite would draw a new random salt and so give another text; equality therefore shows that
  // none took place.
  EXPECT_EQ(this->store->load("sam")->password, after.password);  // current: kept as it is
}

TYPED_TEST(AuthStoreTest, RemoveAndListNames) {
  // Saved out of order, so that the sorted list expected below cannot come from insertion order.
  for (const char* n : {"b", "a", "c"}) this->store->save(sample(n));
  EXPECT_TRUE(this->store->remove("b"));
  EXPECT_FALSE(this->store->remove("b"));
  this->reopen();
  EXPECT_EQ(this->store->list_names(), (std::vector<std::string>{"a", "c"}));
  // The removed b had the five privileges of sample() and this one has none, so any that survived
  // the removal would show.
  AuthRecord again;
  again.name = "b";
  this->store->save(again);
  EXPECT_EQ(this->store->load("b"), again);  // no privileges left over from before
}

}  // namespace
}  // namespace engine
