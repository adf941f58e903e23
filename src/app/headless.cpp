#include "app/headless.h"

namespace nuvark::app {

int run_call(Dispatcher& d, const std::string& name, const std::string& json_args,
             std::ostream& out, std::ostream& err) {
  Json args = json_args.empty() ? Json::object() : Json::parse(json_args, nullptr, false);
  if (args.is_discarded()) {
    err << "the arguments are not valid JSON\n";
    return 1;
  }
  Result<Json> r = d.call_sync(name, args);
  if (!r.ok()) {
    err << r.error() << "\n";
    return 1;
  }
  out << to_text(r.value()) << "\n";
  return 0;
}

int run_stdio(Dispatcher& d, std::istream& in, std::ostream& out) {
  std::string line;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    Json req = Json::parse(line, nullptr, false);
    std::string answer;
    if (req.is_discarded() || !req.is_object() || !req.contains("cmd") || !req["cmd"].is_string()) {
      answer = to_text(Json{{"error", "each line must be a JSON object with a text member cmd"}});
    } else {
      Json args = req.contains("args") ? req["args"] : Json::object();
      Result<Json> r = d.call_sync(req["cmd"].get<std::string>(), args);
      // Written around the value's own text: a result may already be JSON text.
      answer = r.ok() ? "{\"ok\":" + to_text(r.value()) + "}" : to_text(Json{{"error", r.error()}});
    }
    // One line per request, flushed: a reader that saw the answer may rely on it.
    out << answer << "\n" << std::flush;
  }
  return 0;
}

}  // namespace nuvark::app
