// The command dispatcher on a throwaway store: the first line of an input
// names a command (or picks one by number), the rest is its JSON arguments.
// Every fuzzable command is reachable; any answer is fine except an internal
// error (an exception that is not an ordinary failure), and the store must
// still open after each input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"

using namespace nuvark;

namespace {

struct World {
  std::filesystem::path root = fuzz::temp_root();
  fuzz::Store store{root / "store"};
  CommandTable table = app::build_command_table();
  std::vector<std::string> names;
  AppContext ctx;
  unsigned long runs = 0;
  World() {
    for (const auto& n : table.names())
      if (fuzz::fuzzable(n)) names.push_back(n);
    ctx.db = store.state();
    ctx.data_dir = store.dir();
  }
};

World& world() {
  static World* w = new World();
  return *w;
}

// Paths a command would write to are kept inside the throwaway folder: the
// page-given path is put under it with any ".." taken out.
void confine_paths(Json& args, const std::filesystem::path& root) {
  if (!args.is_object()) return;
  for (const char* key : {"fullPath", "folderPath", "filePath"}) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) continue;
    std::string p = it->get<std::string>();
    for (size_t at; (at = p.find("..")) != std::string::npos;) p.replace(at, 2, "_");
    *it = (root / "paths").string() + "/" + p;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = world();
  std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nl = input.find('\n');
  std::string name = input.substr(0, nl);
  const std::string rest = nl == std::string::npos ? "" : input.substr(nl + 1);
  // A number picks a command, so that the fuzzer reaches each one cheaply.
  if (!name.empty() && name.size() < 4 &&
      std::all_of(name.begin(), name.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
    name = w.names[std::stoul(name) % w.names.size()];
  if (std::find(w.names.begin(), w.names.end(), name) == w.names.end()) return 0;

  Json args = rest.empty() ? Json::object() : Json::parse(rest, nullptr, false);
  if (args.is_discarded()) return 0;
  confine_paths(args, w.root);

  Result<Json> r =
      w.ctx.db ? Dispatcher(w.table, w.ctx).call_sync(name, args) : Result<Json>::fail("");
  if (r.ok()) {
    // The answer must be writable as JSON text and read back.
    const std::string text = to_text(r.value());
    if (Json::parse(text, nullptr, false).is_discarded()) {
      std::fprintf(stderr, "%s answered text that is not JSON: %.200s\n", name.c_str(),
                   text.c_str());
      abort();
    }
  } else if (r.error().rfind("internal error", 0) == 0 || r.error() == kPoisonedLock) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), r.error().c_str());
    abort();
  }
  // The store opens again after the input; now and then it starts afresh so
  // that it does not grow without end.
  if (++w.runs % 64 == 0) {
    if (w.runs % 4096 == 0)
      w.store.wipe();
    else
      w.store.open();
    w.ctx.db = w.store.state();
  }
  return 0;
}
