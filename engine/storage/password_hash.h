#pragma once
// Password records of authentication records, checked through libsodium. The current form is
// libsodium's Argon2id text ("$argon2id$v=19$m=...,t=...,p=...$SALT$HASH", made by
// crypto_pwhash_str with its own random salt). Records of the older form
// "pbkdf2-sha256$ITERATIONS$SALT_HEX$HASH_HEX" still verify, and a successful check answers the
// record in the current form for the caller to store instead. Clear-text passwords are never
// stored. Nothing in the game sets a password yet, so there is no public way to make a
// record from scratch: only checking and the rewrite that goes with it.

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// True when `text` has the form of a stored password record (either form).
bool is_password_hash(std::string_view text);

struct PasswordCheck {
  bool matches = false;
  // Set when the password matched a record that should be stored anew (the older form, or
  // Argon2id with weaker limits than today's): the record in the current form.
  std::optional<std::string> rewritten;
};

// Checks `password` against a stored record; an empty record matches only the empty password,
// and a text that is not a record matches nothing. Comparisons take constant time.
PasswordCheck check_password(std::string_view stored, std::string_view password);

}  // namespace engine
