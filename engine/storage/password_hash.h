#pragma once
// Password hashes for authentication records: PBKDF2 with HMAC-SHA-256 and a random salt,
// kept as the text "pbkdf2-sha256$ITERATIONS$SALT_HEX$HASH_HEX". Clear-text passwords are
// never stored.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

inline constexpr int PASSWORD_HASH_ITERATIONS = 100000;

// The SHA-256 digest of `data`.
std::array<uint8_t, 32> sha256(std::string_view data);
// PBKDF2-HMAC-SHA-256 of `password` with `salt`, `iterations` rounds, `length` bytes out.
std::string pbkdf2_sha256(std::string_view password, std::string_view salt, int iterations,
                          size_t length);

// A stored hash text of `password` with a fresh random salt from the system's generator.
std::string make_password_hash(std::string_view password,
                               int iterations = PASSWORD_HASH_ITERATIONS);
// The stored hash text for a given salt (tests and callers with their own salt source).
std::string make_password_hash_with_salt(std::string_view password, std::string_view salt,
                                         int iterations = PASSWORD_HASH_ITERATIONS);
// True when `text` has the form of a stored hash.
bool is_password_hash(std::string_view text);
// True when `password` matches the stored hash; an empty stored text matches only the empty
// password. Compares in constant time.
bool check_password(std::string_view stored, std::string_view password);

}  // namespace engine
