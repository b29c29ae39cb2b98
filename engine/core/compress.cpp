#include "engine/core/compress.h"

#include <zstd.h>

namespace engine {

std::string compress(std::string_view data, int level) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), level);
  if (ZSTD_isError(n)) return {};
  out.resize(n);
  return out;
}

std::optional<std::string> decompress(std::string_view data, size_t max_size) {
  unsigned long long size = ZSTD_getFrameContentSize(data.data(), data.size());
  if (size == ZSTD_CONTENTSIZE_ERROR) return std::nullopt;
  if (size == ZSTD_CONTENTSIZE_UNKNOWN) {
    // Stream without a recorded size: decompress in pieces up to the bound.
    ZSTD_DStream* ds = ZSTD_createDStream();
    if (!ds) return std::nullopt;
    std::string out;
    std::string chunk(ZSTD_DStreamOutSize(), '\0');
    ZSTD_inBuffer in{data.data(), data.size(), 0};
    size_t ret = 1;
    for (;;) {
      ZSTD_outBuffer ob{chunk.data(), chunk.size(), 0};
      ret = ZSTD_decompressStream(ds, &ob, &in);
      if (ZSTD_isError(ret) || out.size() + ob.pos > max_size) {
        ZSTD_freeDStream(ds);
        return std::nullopt;
      }
      out.append(chunk.data(), ob.pos);
      if (ret == 0) break;
      // All input read and the output not filled: the frame is cut short. A full output
      // buffer may hide more pending output, so that case goes round again.
      if (in.pos == in.size && ob.pos < ob.size) break;
    }
    ZSTD_freeDStream(ds);
    if (ret != 0) return std::nullopt;
    return out;
  }
  if (size > max_size) return std::nullopt;
  std::string out(size_t(size), '\0');
  size_t n = ZSTD_decompress(out.data(), out.size(), data.data(), data.size());
  if (ZSTD_isError(n) || n != size) return std::nullopt;
  return out;
}

}  // namespace engine
