// The asset scheme's path lookup: any request path answers one of the packed
// assets or nothing; never a crash, never bytes from outside the package.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/assets.h"

using namespace nuvark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  auto a = app::load_asset(path);
  if (!a) return 0;
  const std::string want = path.empty() || path == "/" ? "/index.html" : path;
  for (const app::Asset* e = app::kAssets; e->path; ++e) {
    if (want == e->path) {
      if (a->bytes.size() != e->raw_size || a->mime != e->mime) abort();
      return 0;
    }
  }
  std::fprintf(stderr, "an asset answered for a path outside the package: %s\n", path.c_str());
  abort();
}
