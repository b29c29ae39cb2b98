#include "engine/storage/password_hash.h"

#include <charconv>
#include <cstring>
#include <random>
#include <stdexcept>

namespace engine {

namespace {

constexpr std::string_view SCHEME = "pbkdf2-sha256";
constexpr int MAX_ITERATIONS = 10000000;
constexpr size_t MIN_SALT_BYTES = 8;
constexpr size_t MAX_SALT_BYTES = 64;
constexpr size_t SALT_BYTES = 16;
constexpr size_t HASH_BYTES = 32;

constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

class Sha256 {
 public:
  Sha256() { reset(); }
  void reset() {
    static constexpr uint32_t INIT[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(h_, INIT, sizeof h_);
    buffered_ = 0;
    total_ = 0;
  }
  void update(std::string_view data) {
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    size_t n = data.size();
    total_ += n;
    while (n > 0) {
      size_t take = std::min(n, size_t(64) - buffered_);
      std::memcpy(buf_ + buffered_, p, take);
      buffered_ += take;
      p += take;
      n -= take;
      if (buffered_ == 64) {
        block(buf_);
        buffered_ = 0;
      }
    }
  }
  std::array<uint8_t, 32> finish() {
    uint64_t bits = total_ * 8;
    uint8_t pad[72] = {0x80};
    size_t pad_len = buffered_ < 56 ? 56 - buffered_ : 120 - buffered_;
    for (int i = 0; i < 8; ++i) pad[pad_len + i] = uint8_t(bits >> (56 - 8 * i));
    update(std::string_view(reinterpret_cast<const char*>(pad), pad_len + 8));
    std::array<uint8_t, 32> out;
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 4; ++j) out[4 * i + j] = uint8_t(h_[i] >> (24 - 8 * j));
    return out;
  }

 private:
  void block(const uint8_t* b) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t(b[4 * i]) << 24 | uint32_t(b[4 * i + 1]) << 16 | uint32_t(b[4 * i + 2]) << 8 |
             uint32_t(b[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
      uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h_[0], b_ = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6],
             h = h_[7];
    for (int i = 0; i < 64; ++i) {
      uint32_t S1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
      uint32_t ch = (e & f) ^ (~e & g);
      uint32_t t1 = h + S1 + ch + K[i] + w[i];
      uint32_t S0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
      uint32_t maj = (a & b_) ^ (a & c) ^ (b_ & c);
      uint32_t t2 = S0 + maj;
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b_;
      b_ = a;
      a = t1 + t2;
    }
    h_[0] += a;
    h_[1] += b_;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
    h_[5] += f;
    h_[6] += g;
    h_[7] += h;
  }

  uint32_t h_[8];
  uint8_t buf_[64];
  size_t buffered_;
  uint64_t total_;
};

std::string_view as_text(const std::array<uint8_t, 32>& d) {
  return {reinterpret_cast<const char*>(d.data()), d.size()};
}

// HMAC-SHA-256 with the key's inner and outer pads prepared once.
class HmacSha256 {
 public:
  explicit HmacSha256(std::string_view key) {
    uint8_t k[64] = {};
    if (key.size() > 64) {
      auto d = sha256(key);
      std::memcpy(k, d.data(), d.size());
    } else {
      std::memcpy(k, key.data(), key.size());
    }
    uint8_t ipad[64], opad[64];
    for (int i = 0; i < 64; ++i) {
      ipad[i] = k[i] ^ 0x36;
      opad[i] = k[i] ^ 0x5c;
    }
    inner_.update(std::string_view(reinterpret_cast<const char*>(ipad), 64));
    outer_.update(std::string_view(reinterpret_cast<const char*>(opad), 64));
  }
  std::array<uint8_t, 32> mac(std::string_view a, std::string_view b = {}) const {
    Sha256 in = inner_;
    in.update(a);
    in.update(b);
    auto d = in.finish();
    Sha256 out = outer_;
    out.update(as_text(d));
    return out.finish();
  }

 private:
  Sha256 inner_, outer_;
};

std::string to_hex(std::string_view bytes) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += HEX[c >> 4];
    out += HEX[c & 15];
  }
  return out;
}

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

struct ParsedHash {
  int iterations = 0;
  std::string salt, hash;
};

bool parse_hash(std::string_view text, ParsedHash& out) {
  auto next = [&](std::string_view& field) {
    size_t d = text.find('$');
    field = text.substr(0, d);
    text = d == std::string_view::npos ? std::string_view() : text.substr(d + 1);
    return d != std::string_view::npos;
  };
  std::string_view scheme, iter, salt, hash;
  if (!next(scheme) || scheme != SCHEME || !next(iter) || !next(salt)) return false;
  hash = text;
  if (hash.find('$') != std::string_view::npos) return false;
  ParsedHash p;
  auto [e, ec] = std::from_chars(iter.data(), iter.data() + iter.size(), p.iterations);
  if (ec != std::errc() || e != iter.data() + iter.size() || p.iterations < 1 ||
      p.iterations > MAX_ITERATIONS)
    return false;
  if (!from_hex(salt, p.salt) || p.salt.size() < MIN_SALT_BYTES || p.salt.size() > MAX_SALT_BYTES)
    return false;
  if (!from_hex(hash, p.hash) || p.hash.size() != HASH_BYTES) return false;
  out = std::move(p);
  return true;
}

}  // namespace

std::array<uint8_t, 32> sha256(std::string_view data) {
  Sha256 s;
  s.update(data);
  return s.finish();
}

std::string pbkdf2_sha256(std::string_view password, std::string_view salt, int iterations,
                          size_t length) {
  if (iterations < 1) throw std::invalid_argument("pbkdf2: iterations must be positive");
  HmacSha256 prf(password);
  std::string out;
  for (uint32_t block = 1; out.size() < length; ++block) {
    char index[4] = {char(block >> 24), char(block >> 16), char(block >> 8), char(block)};
    auto u = prf.mac(salt, std::string_view(index, 4));
    auto t = u;
    for (int i = 1; i < iterations; ++i) {
      u = prf.mac(as_text(u));
      for (size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
    }
    out.append(reinterpret_cast<const char*>(t.data()), std::min(t.size(), length - out.size()));
  }
  return out;
}

std::string make_password_hash_with_salt(std::string_view password, std::string_view salt,
                                         int iterations) {
  if (iterations < 1 || iterations > MAX_ITERATIONS)
    throw std::invalid_argument("password hash: iteration count out of range");
  if (salt.size() < MIN_SALT_BYTES || salt.size() > MAX_SALT_BYTES)
    throw std::invalid_argument("password hash: salt must be 8 to 64 bytes");
  std::string hash = pbkdf2_sha256(password, salt, iterations, HASH_BYTES);
  return std::string(SCHEME) + '$' + std::to_string(iterations) + '$' + to_hex(salt) + '$' +
         to_hex(hash);
}

std::string make_password_hash(std::string_view password, int iterations) {
  std::random_device rd;  // the operating system's generator
  std::string salt(SALT_BYTES, '\0');
  for (size_t i = 0; i < SALT_BYTES; i += 4) {
    uint32_t v = rd();
    for (size_t j = 0; j < 4 && i + j < SALT_BYTES; ++j) salt[i + j] = char(v >> (8 * j));
  }
  return make_password_hash_with_salt(password, salt, iterations);
}

bool is_password_hash(std::string_view text) {
  ParsedHash p;
  return parse_hash(text, p);
}

bool check_password(std::string_view stored, std::string_view password) {
  if (stored.empty()) return password.empty();
  ParsedHash p;
  if (!parse_hash(stored, p)) return false;
  std::string got = pbkdf2_sha256(password, p.salt, p.iterations, HASH_BYTES);
  unsigned diff = 0;
  for (size_t i = 0; i < HASH_BYTES; ++i) diff |= unsigned(uint8_t(got[i]) ^ uint8_t(p.hash[i]));
  return diff == 0;
}

}  // namespace engine
