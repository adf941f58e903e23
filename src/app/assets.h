// The compiled front end, stored Brotli-compressed inside the executable.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nuvark::app {

struct Asset {
  const char* path;  // "/index.html", "/assets/index-….js", …
  const char* mime;
  const unsigned char* data;  // Brotli stream
  size_t size;
  size_t raw_size;
};

// Terminated by an entry whose path is null.
extern const Asset kAssets[];

struct AssetBody {
  std::string mime;
  std::string bytes;
};
// The decompressed asset at `path` ("/" means "/index.html"); nullopt when absent.
std::optional<AssetBody> load_asset(std::string_view path);

}  // namespace nuvark::app
