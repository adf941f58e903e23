// The Windows backends of the platform layer: the vault on the Credential
// Manager, printers through the spooler, links and folders through the shell.
// The window-bound facilities (folder picker, print engine) belong to the
// WebView2 window and stay null in the headless runner.
#pragma once

#include <string>

#include "platform/services.h"

namespace nuvark::platform {
Services make_windows_services();

// UTF-8 ⇄ UTF-16 for the wide Windows calls.
std::wstring widen(const std::string& s);
std::string narrow(const std::wstring& s);
}  // namespace nuvark::platform
