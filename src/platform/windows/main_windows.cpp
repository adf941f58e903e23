// nuvark-pos.exe on Windows: the headless runner (--call, --stdio) over the
// same command table as the desktop program. The window (WebView2) is the
// backend described in docs/windows.md.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/headless.h"
#include "db/store.h"
#include "platform/windows/windows_services.h"

using namespace nuvark;

// A malformed command line exits with 2, the same code as giving no mode at all.
static int usage() {
  std::cerr << "usage: nuvark-pos --call NAME [JSON]\n"
               "       nuvark-pos --stdio\n";
  return 2;
}

int main() {
  // Arguments as UTF-8 (Bengali text in JSON arguments), answers as UTF-8.
  int argc = 0;
  // The command line is read wide from the system, not from main's arguments, and each argument is
  // narrowed to UTF-8 below.
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(platform::narrow(wargv[i]));
  LocalFree(wargv);
  SetConsoleOutputCP(CP_UTF8);
  std::ios::sync_with_stdio(false);

  std::string call_name, call_args;
  bool call = false, stdio = false;
  // Index 0 is the program itself.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--stdio") {
      stdio = true;
    } else if (a == "--call") {
      if (i + 1 >= args.size()) return usage();
      call = true;
      call_name = args[++i];
      // The JSON argument is optional and taken only when the next word does not start with "--":
      // "--call list {}" gives name "list" and args "{}", while "--call list --stdio" leaves the
      // args empty and also sets stdio.
      if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) call_args = args[++i];
    } else {
      return usage();
    }
  }
  if (!call && !stdio) {
    std::cerr << "nuvark-pos: this build has no window; use --call or --stdio\n";
    return 2;
  }

  auto dir = db::resolve_data_dir();
  // The store is opened before the command table is built; failing to open it exits with 1.
  auto opened = db::open_store(dir / "pos.sqlite");
  if (!opened.ok()) {
    std::cerr << "nuvark-pos: " << opened.error() << "\n";
    return 1;
  }
  AppContext ctx;
  DbState state(opened.value());
  ctx.db = &state;
  ctx.data_dir = dir;
  ctx.os = platform::make_windows_services();
  CommandTable table;
  // Building the table may throw; the message is printed and the exit code is 1.
  try {
    table = app::build_command_table();
  } catch (const std::exception& e) {
    std::cerr << "nuvark-pos: " << e.what() << "\n";
    return 1;
  }
  Dispatcher d(table, ctx);
  // When both --call and --stdio are given, the single call runs and stdio mode is skipped.
  return call ? app::run_call(d, call_name, call_args, std::cout, std::cerr)
              : app::run_stdio(d, std::cin, std::cout);
}
