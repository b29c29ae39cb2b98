#include "engine/storage/auth_store.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/storage/password_hash.h"
#include "engine/testing/temp_dir.h"

namespace engine {
namespace {

using engine::testing::TempDir;

struct MemoryBackend {
  static std::unique_ptr<AuthStore> open(const TempDir&) {
    return std::make_unique<MemoryAuthStore>();
  }
  static std::unique_ptr<AuthStore> reopen(std::unique_ptr<AuthStore> s, const TempDir&) {
    return s;
  }
};

struct SqliteBackend {
  static std::unique_ptr<AuthStore> open(const TempDir& dir) {
    return std::make_unique<SqliteAuthStore>(dir / "auth.sqlite");
  }
  static std::unique_ptr<AuthStore> reopen(std::unique_ptr<AuthStore> s, const TempDir& dir) {
    s.reset();
    return open(dir);
  }
};

template <class Backend>
class AuthStoreTest : public ::testing::Test {
 protected:
  void reopen() { store = Backend::reopen(std::move(store), dir); }
  TempDir dir;
  std::unique_ptr<AuthStore> store = Backend::open(dir);
};

using Backends = ::testing::Types<MemoryBackend, SqliteBackend>;
TYPED_TEST_SUITE(AuthStoreTest, Backends);

AuthRecord sample(std::string name, std::string password = "") {
  AuthRecord r;
  r.name = std::move(name);
  r.password = std::move(password);
  r.privileges = {"interact", "shout", "fly", "odd'priv;\"", std::string("nul\0priv", 8)};
  r.last_login = 1700000000;
  return r;
}

TYPED_TEST(AuthStoreTest, RecordsRoundTrip) {
  const std::string hash = make_password_hash_with_salt("secret", "saltsaltsalt", 2);
  const std::vector<AuthRecord> records = {sample("sam"), sample("Zoë", hash),
                                           sample("x'); DROP TABLE auth; --")};
  for (const AuthRecord& r : records) this->store->save(r);
  AuthRecord none;
  none.name = "newcomer";
  this->store->save(none);
  this->reopen();
  for (const AuthRecord& r : records) EXPECT_EQ(this->store->load(r.name), r) << r.name;
  EXPECT_EQ(this->store->load("newcomer"), none);
  EXPECT_TRUE(check_password(this->store->load("Zoë")->password, "secret"));
  EXPECT_FALSE(this->store->load("nobody").has_value());
}

TYPED_TEST(AuthStoreTest, SavingAgainReplacesPrivileges) {
  this->store->save(sample("sam"));
  AuthRecord r = sample("sam");
  r.privileges = {"interact"};
  r.last_login = 1800000000;
  this->store->save(r);
  this->reopen();
  EXPECT_EQ(this->store->load("sam"), r);
}

TYPED_TEST(AuthStoreTest, ClearTextPasswordIsNeverStored) {
  this->store->save(sample("sam"));
  for (const char* pw : {"hunter2", "pbkdf2-sha256$1$00$00", " "}) {
    EXPECT_THROW(this->store->save(sample("sam", pw)), std::invalid_argument) << pw;
    EXPECT_THROW(this->store->save(sample("eve", pw)), std::invalid_argument) << pw;
  }
  this->reopen();
  EXPECT_EQ(this->store->load("sam"), sample("sam"));
  EXPECT_FALSE(this->store->load("eve").has_value());
}

TYPED_TEST(AuthStoreTest, RemoveAndListNames) {
  for (const char* n : {"b", "a", "c"}) this->store->save(sample(n));
  EXPECT_TRUE(this->store->remove("b"));
  EXPECT_FALSE(this->store->remove("b"));
  this->reopen();
  EXPECT_EQ(this->store->list_names(), (std::vector<std::string>{"a", "c"}));
  AuthRecord again;
  again.name = "b";
  this->store->save(again);
  EXPECT_EQ(this->store->load("b"), again);  // no privileges left over from before
}

}  // namespace
}  // namespace engine
