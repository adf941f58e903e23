// The WebKitGTK print engine.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "platform/print_engine.h"

namespace nuvark::platform {

// Creates no GTK object until first used, so it may be made before gtk_init.
std::shared_ptr<PrintEngine> make_gtk_print_engine();

// The shell hands over the main window's web view, whose page the print
// dialog prints. UI thread. The engine forgets it when the view is destroyed.
void register_main_web_view(WebKitWebView* view);

}  // namespace nuvark::platform
