#include "app/headless.h"

namespace nuvark::app {

namespace {
// The parameter type as the front end spells it; the optional types share the
// name of the required one and set "optional".
const char* param_type(ArgType t) {
  switch (t) {
    case ArgType::Text:
    case ArgType::OptText:
      return "text";
    case ArgType::Int:
    case ArgType::OptInt:
      return "int";
    case ArgType::Any:
      return "any";
    case ArgType::ObjectList:
      return "list";
    case ArgType::Bytes:
      return "bytes";
    case ArgType::Object:
      return "object";
  }
  return "any";
}
}  // namespace

int list_commands(const CommandTable& table, std::ostream& out) {
  Json list = Json::array();
  for (const auto& name : table.names()) {
    const Command* c = table.find(name);
    if (!c) continue;
    Json params = Json::array();
    for (const auto& p : c->params) {
      const bool optional = p.type == ArgType::OptText || p.type == ArgType::OptInt;
      params.push_back(Json{{"key", p.key}, {"type", param_type(p.type)}, {"optional", optional}});
    }
    list.push_back(Json{{"name", c->name}, {"params", params}});
  }
  out << list.dump(1) << "\n";
  return 0;
}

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
      // The value is written as text on its own: it may be JSON text made straight from rows.
      answer = r.ok() ? "{\"ok\":" + to_text(r.value()) + "}" : to_text(Json{{"error", r.error()}});
    }
    // One line per request, flushed: a reader that saw the answer may rely on it.
    out << answer << "\n" << std::flush;
  }
  return 0;
}

}  // namespace nuvark::app
