// The headless runner: `--call NAME [JSON]`, `--stdio` and `--list-commands`. No display needed.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "bridge/dispatcher.h"

namespace nuvark::app {

// Prints the result as JSON on `out` and returns 0, or the error on `err` and returns 1.
int run_call(Dispatcher& d, const std::string& name, const std::string& json_args,
             std::ostream& out, std::ostream& err);

// One JSON object per input line, {"cmd": NAME, "args": {...}}; one answer line
// per request, {"ok": VALUE} or {"error": TEXT}, flushed at once. Ends at end of input.
int run_stdio(Dispatcher& d, std::istream& in, std::ostream& out);

// Prints the command table as one JSON array, sorted by name: each command's
// name and its parameters ({"key", "type", "optional"}), where type is one of
// text, int, any, list, bytes, object. The front end's typed command list is
// generated from this output.
int list_commands(const CommandTable& table, std::ostream& out);

}  // namespace nuvark::app
