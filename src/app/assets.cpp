/*
 * Finds a front-end file in the asset table built into the executable by its exact path. It
 * returns the file Brotli-decompressed, along with its MIME type.
 */
#include "app/assets.h"

#include <brotli/decode.h>

namespace nuvark::app {

std::optional<AssetBody> load_asset(std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  for (const Asset* a = kAssets; a->path; ++a) {
    if (path != a->path) continue;
    // The buffer is sized from `raw_size`. The decoder writes the true length back into `size`,
    // and the string is cut to that length.
    std::string out(a->raw_size, '\0');
    size_t size = out.size();
    if (BrotliDecoderDecompress(a->size, a->data, &size, reinterpret_cast<uint8_t*>(out.data())) !=
        BROTLI_DECODER_RESULT_SUCCESS)
      return std::nullopt;
    out.resize(size);
    return AssetBody{a->mime, std::move(out)};
  }
  return std::nullopt;
}

}  // namespace nuvark::app
