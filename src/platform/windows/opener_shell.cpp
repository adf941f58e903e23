// Links and folders through the Windows shell: the default browser for
// http/https links (the caller checked the scheme), Explorer for folders, and
// Explorer with the file selected for a saved export.
#include <windows.h>
#include <shellapi.h>

#include "platform/opener.h"
#include "platform/windows/windows_services.h"

namespace nuvark::platform {
namespace {

Status shell_open(const std::wstring& file, const std::wstring& args) {
  auto r = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", file.c_str(),
                                                   args.empty() ? nullptr : args.c_str(), nullptr,
                                                   SW_SHOWNORMAL));
  if (r <= 32)
    return Status::fail("ShellExecute error " + std::to_string(static_cast<long long>(r)));
  return ok_status();
}

class ShellOpener final : public Opener {
 public:
  Status open_uri(const std::string& uri) override {
    // Refuse anything but a web link even if a caller forgot to check.
    if (uri.rfind("http://", 0) != 0 && uri.rfind("https://", 0) != 0)
      return Status::fail("only http and https links open");
    return shell_open(widen(uri), L"");
  }
  Status open_folder(const std::filesystem::path& folder) override {
    return shell_open(folder.wstring(), L"");
  }
  Status reveal_file(const std::filesystem::path& file) override {
    return shell_open(L"explorer.exe", L"/select,\"" + file.wstring() + L"\"");
  }
};

}  // namespace

std::shared_ptr<Opener> make_shell_opener() { return std::make_shared<ShellOpener>(); }

}  // namespace nuvark::platform
