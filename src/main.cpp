// nuvark-pos: the desktop program, or the headless runner (--call, --stdio).
#include <cstring>
#include <iostream>
#include <string>

#include "app/commands.h"
#include "app/headless.h"
#include "app/shell.h"
#include "app/start_trace.h"
#include "db/store.h"
#include "platform/linux/linux_services.h"
#include "vault/commands.h"

using namespace nuvark;

static int usage() {
  std::cerr << "usage: nuvark-pos [--dev] [--automation]\n"
               "       nuvark-pos --call NAME [JSON]\n"
               "       nuvark-pos --stdio\n"
               "       nuvark-pos --list-commands\n";
  return 2;
}

int main(int argc, char** argv) {
  app::start_mark("main");
  app::ShellOptions opts;
  std::string call_name, call_args;
  bool call = false, stdio = false, list = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--dev") {
      opts.dev = true;
    } else if (a == "--automation") {
      opts.automation = true;
    } else if (a == "--stdio") {
      stdio = true;
    } else if (a == "--list-commands") {
      list = true;
    } else if (a == "--call") {
      if (i + 1 >= argc) return usage();
      call = true;
      call_name = argv[++i];
      if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) call_args = argv[++i];
    } else if (a == "--help" || a == "-h") {
      return usage();
    }
    // Unknown options are left to GTK (for example --display).
  }

  if (list) {
    // The table only: no store is opened and no data folder made.
    try {
      return app::list_commands(app::build_command_table(), std::cout);
    } catch (const std::exception& e) {
      std::cerr << "nuvark-pos: " << e.what() << "\n";
      return 1;
    }
  }

  auto dir = db::resolve_data_dir();
  auto opened = db::open_store(dir / "pos.sqlite");
  if (!opened.ok()) {
    std::cerr << "nuvark-pos: " << opened.error() << "\n";
    return 1;
  }
  app::start_mark("store open");
  AppContext ctx;
  DbState state(opened.value());
  ctx.db = &state;
  ctx.data_dir = dir;
  const bool headless = call || stdio;
  ctx.os = platform::make_linux_services(!headless);
  app::start_mark("services made");
  CommandTable table;
  try {
    table = app::build_command_table();
  } catch (const std::exception& e) {
    std::cerr << "nuvark-pos: " << e.what() << "\n";
    return 1;
  }
  app::start_mark("command table");
  if (headless) {
    Dispatcher d(table, ctx);
    return call ? app::run_call(d, call_name, call_args, std::cout, std::cerr)
                : app::run_stdio(d, std::cin, std::cout);
  }
  // The page asks for the stored session first thing; the keyring is read
  // while the window and the web engine start.
  vault::read_session_ahead(ctx);
  return app::run_shell(ctx, table, opts, argc, argv);
}
