// The desktop shell: the main window with the front end and the command bridge.
#pragma once

#include "bridge/context.h"
#include "bridge/dispatcher.h"

namespace nuvark::app {

struct ShellOptions {
  bool dev = false;         // load the page from the development server on port 1420
  bool automation = false;  // allow WebDriver to drive the main window
};

// Runs the GTK main loop until the main window closes. Returns the exit code.
int run_shell(AppContext& ctx, const CommandTable& table, const ShellOptions& opts, int argc,
              char** argv);

}  // namespace nuvark::app
