/*
 * Checks that decompress gives back the original bytes, keeps to the output limit it is passed and
 * answers damaged input with no value. Input comes from compress and from a helper that drives
 * zstd directly, so that frames lacking a content size are covered too.
 */
#include <gtest/gtest.h>
#include <zstd.h>

#include "engine/core/compress.h"

namespace engine {
namespace {

// A frame that does not record its size, as streaming writers produce.
std::string compress_without_size(const std::string& data) {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 0);
  std::string out(ZSTD_compressBound(data.size()) + 64, '\0');
  ZSTD_outBuffer ob{out.data(), out.size(), 0};
  ZSTD_inBuffer ib{data.data(), data.size(), 0};
  // With room for the worst case in `out`, one ZSTD_e_end call can finish the frame. Zero means
  // fully flushed; anything else is an error or bytes still waiting.
  size_t rc = ZSTD_compressStream2(cctx, &ob, &ib, ZSTD_e_end);
  ZSTD_freeCCtx(cctx);
  EXPECT_EQ(rc, 0u);
  out.resize(ob.pos);
  return out;
}

std::string sample(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += char('a' + (i * 7 + i / 13) % 26);
  return s;
}

TEST(Compress, RoundTripsAndKeepsTheBound) {
  struct Case {
    const char* name;
    std::string data;
  };
  const Case cases[] = {
      {"empty", ""},
      {"short", "hello"},
      {"text", sample(100000)},
      {"zeros", std::string(1 << 20, '\0')},  // much more output than one stream chunk
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool sized : {true, false}) {
      SCOPED_TRACE(sized ? "size recorded" : "size not recorded");
      std::string packed = sized ? compress(c.data) : compress_without_size(c.data);
      auto back = decompress(packed, c.data.size());
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(*back, c.data);
      // Empty data is left out because size() - 1 would wrap around to the largest size_t, which
      // is no limit at all.
      if (!c.data.empty()) {
        EXPECT_FALSE(decompress(packed, c.data.size() - 1).has_value());
      }
    }
  }
}

TEST(Compress, RefusesDamagedInput) {
  std::string packed = compress(sample(5000));
  const std::string cases[] = {
      "",
      "not compressed at all",
      packed.substr(0, packed.size() / 2),
      compress_without_size(sample(5000)).substr(0, 20),
  };
  for (const auto& c : cases) EXPECT_FALSE(decompress(c, 1 << 20).has_value());
}

}  // namespace
}  // namespace engine
