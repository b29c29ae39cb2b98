/*
 * Checks a password against a stored record and, on a match with a record that is out of date,
 * makes a fresh one. check_password tries the older form first and then libsodium's own text; the
 * older form is recomputed here by hand, while libsodium verifies the other. A text that neither
 * parser accepts matches nothing. is_password_hash asks the same two parsers, so both functions
 * agree on what a record is. No state is kept between calls, but libsodium has to be initialised
 * before anything is hashed.
 */
#include "engine/storage/password_hash.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace engine {

namespace {

constexpr std::string_view LEGACY_SCHEME = "pbkdf2-sha256";
// Each iteration costs one HMAC, so this bounds the time a single check of a stored record can
// take.
constexpr int LEGACY_MAX_ITERATIONS = 10000000;
constexpr size_t LEGACY_MIN_SALT_BYTES = 8;
constexpr size_t LEGACY_MAX_SALT_BYTES = 64;
constexpr size_t LEGACY_HASH_BYTES = 32;

// The limits of records made today: libsodium's choice for interactive logins.
constexpr unsigned long long OPS_LIMIT = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t MEM_LIMIT = crypto_pwhash_MEMLIMIT_INTERACTIVE;

void init_sodium() {
  // Safe to call again and from any thread; it only fails when the system has no random source.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
}

// Takes lower-case digits only and writes to out only on success: "73" becomes 7 * 16 + 3 = 115,
// the letter s. Empty input succeeds with empty bytes, so callers must check the size themselves.
bool from_hex(std::string_view hex, std::string& out) {
  if (hex.size() % 2) return false;
  auto val = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string r;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = val(hex[i]), lo = val(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    r += char(hi * 16 + lo);
  }
  out = std::move(r);
  return true;
}

// ---- the older form ----

struct LegacyRecord {
  int iterations = 0;
  std::string salt, hash;
};

// Each call of next cuts one field off the front of text, and what is left after three cuts is the
// hash. out is assigned only once every field has passed.
bool parse_legacy(std::string_view text, LegacyRecord& out) {
  auto next = [&](std::string_view& field) {
    size_t d = text.find('$');
    field = text.substr(0, d);
    text = d == std::string_view::npos ? std::string_view() : text.substr(d + 1);
    return d != std::string_view::npos;
  };
  std::string_view scheme, iter, salt;
  if (!next(scheme) || scheme != LEGACY_SCHEME || !next(iter) || !next(salt)) return false;
  std::string_view hash = text;
  if (hash.find('$') != std::string_view::npos) return false;
  LegacyRecord r;
  auto [e, ec] = std::from_chars(iter.data(), iter.data() + iter.size(), r.iterations);
  // from_chars stops at the first character that is not a digit, so e must have reached the end:
  // "2x" is refused. An empty field or a number too big for int sets ec.
  if (ec != std::errc() || e != iter.data() + iter.size() || r.iterations < 1 ||
      r.iterations > LEGACY_MAX_ITERATIONS)
    return false;
  if (!from_hex(salt, r.salt) || r.salt.size() < LEGACY_MIN_SALT_BYTES ||
      r.salt.size() > LEGACY_MAX_SALT_BYTES)
    return false;
  if (!from_hex(hash, r.hash) || r.hash.size() != LEGACY_HASH_BYTES) return false;
  out = std::move(r);
  return true;
}

// PBKDF2 over libsodium's HMAC-SHA-256, one output block (the records hold 32 bytes).
bool legacy_matches(const LegacyRecord& r, std::string_view password) {
  auto bytes = [](std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); };
  crypto_auth_hmacsha256_state keyed;
  crypto_auth_hmacsha256_init(&keyed, bytes(password), password.size());
  // PBKDF2 appends the block number to the salt as four big-endian bytes; the only block computed
  // here is number 1.
  const unsigned char index[4] = {0, 0, 0, 1};
  unsigned char u[crypto_auth_hmacsha256_BYTES], t[crypto_auth_hmacsha256_BYTES];
  // The password is absorbed into keyed once, and each HMAC starts from a copy of it, which saves
  // hashing the key again per iteration.
  crypto_auth_hmacsha256_state s = keyed;
  crypto_auth_hmacsha256_update(&s, bytes(r.salt), r.salt.size());
  crypto_auth_hmacsha256_update(&s, index, sizeof index);
  crypto_auth_hmacsha256_final(&s, u);
  std::copy(u, u + sizeof u, t);
  // The HMAC above was the first iteration, so the count starts at 1: a record with 2 iterations
  // passes through this loop once.
  for (int i = 1; i < r.iterations; ++i) {
    s = keyed;
    crypto_auth_hmacsha256_update(&s, u, sizeof u);
    crypto_auth_hmacsha256_final(&s, u);
    for (size_t j = 0; j < sizeof t; ++j) t[j] ^= u[j];
  }
  sodium_memzero(&keyed, sizeof keyed);
  sodium_memzero(&s, sizeof s);
  // parse_legacy has made sure that r.hash holds 32 bytes, as many as are compared here.
  return sodium_memcmp(t, bytes(r.hash), sizeof t) == 0;
}

// ---- the current form ----

bool is_argon2_text(std::string_view text) {
  if (!(text.starts_with("$argon2id$") || text.starts_with("$argon2i$"))) return false;
  // The length leaves room for the closing NUL. An inner NUL would end the C string early, and
  // libsodium would then judge only part of the text.
  if (text.size() >= crypto_pwhash_STRBYTES || text.find('\0') != std::string_view::npos)
    return false;
  init_sodium();
  // -1 for a text libsodium cannot read.
  return crypto_pwhash_str_needs_rehash(std::string(text).c_str(), OPS_LIMIT, MEM_LIMIT) != -1;
}

std::optional<std::string> make_record(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  // Fails only without the memory the hash needs; the caller then keeps the old record.
  if (crypto_pwhash_str(out, password.data(), password.size(), OPS_LIMIT, MEM_LIMIT) != 0)
    return std::nullopt;
  return std::string(out);
}

}  // namespace

bool is_password_hash(std::string_view text) {
  LegacyRecord r;
  return parse_legacy(text, r) || is_argon2_text(text);
}

PasswordCheck check_password(std::string_view stored, std::string_view password) {
  PasswordCheck out;
  // Must come before the parsers, which both refuse an empty text.
  if (stored.empty()) {
    out.matches = password.empty();
    return out;
  }
  init_sodium();
  if (LegacyRecord r; parse_legacy(stored, r)) {
    out.matches = legacy_matches(r, password);
    if (out.matches) out.rewritten = make_record(password);
    return out;
  }
  if (!is_argon2_text(stored)) return out;
  const std::string text(stored);
  out.matches = crypto_pwhash_str_verify(text.c_str(), password.data(), password.size()) == 0;
  // 1 means that the record's limits differ from OPS_LIMIT and MEM_LIMIT. The rewrite needs the
  // clear password, so it can only happen here, after a match.
  if (out.matches && crypto_pwhash_str_needs_rehash(text.c_str(), OPS_LIMIT, MEM_LIMIT) == 1)
    out.rewritten = make_record(password);
  return out;
}

}  // namespace engine
