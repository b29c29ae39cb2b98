#include "engine/storage/password_hash.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

std::string hex(std::string_view bytes) {
  static constexpr char H[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += H[c >> 4];
    out += H[c & 15];
  }
  return out;
}

std::string hex(const std::array<uint8_t, 32>& d) {
  return hex(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

// Published digests, and lengths around the 64-byte block and its 56-byte padding limit.
TEST(PasswordHash, Sha256KnownDigests) {
  const std::vector<std::pair<std::string, const char*>> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
      {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
      {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
  };
  for (const auto& [input, digest] : cases) EXPECT_EQ(hex(sha256(input)), digest) << input.size();
}

TEST(PasswordHash, Pbkdf2KnownOutputs) {
  struct Case {
    std::string password, salt;
    int iterations;
    size_t length;
    const char* expected;
  };
  const Case cases[] = {
      {"password", "salt", 1, 32,
       "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
      {"password", "salt", 4096, 32,
       "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
      {"passwd", "salt", 1, 64,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
      // A key longer than the hash block is hashed first; 40 bytes spans two output blocks.
      {std::string(100, 'k'), "NaCl", 2, 40,
       "de343c8855f07ca7aabe689a4007d9663341a47f0b925305e3e93616acc4953563690b9febacb19b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hex(pbkdf2_sha256(c.password, c.salt, c.iterations, c.length)), c.expected)
        << c.password.substr(0, 10) << " " << c.iterations;
}

TEST(PasswordHash, MakeAndCheck) {
  std::string stored = make_password_hash("correct horse", 10);
  EXPECT_TRUE(is_password_hash(stored));
  EXPECT_EQ(stored.find("correct horse"), std::string::npos);
  EXPECT_TRUE(check_password(stored, "correct horse"));
  EXPECT_FALSE(check_password(stored, "correct horsE"));
  EXPECT_FALSE(check_password(stored, ""));
  // Fresh salt each time: the same password never gives the same text.
  EXPECT_NE(make_password_hash("correct horse", 10), stored);
  // No password: only the empty password matches.
  EXPECT_TRUE(check_password("", ""));
  EXPECT_FALSE(check_password("", "anything"));
  // A stored text that is not a hash matches nothing, not even itself.
  EXPECT_FALSE(check_password("hunter2", "hunter2"));
}

TEST(PasswordHash, RecognisesOnlyWellFormedHashes) {
  const std::string good = make_password_hash_with_salt("pw", "0123456789abcdef", 3);
  EXPECT_TRUE(is_password_hash(good));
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
  };
  for (const std::string& b : bad) EXPECT_FALSE(is_password_hash(b)) << b;
}

}  // namespace
}  // namespace engine
