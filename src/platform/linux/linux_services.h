// The Linux backends of the platform layer.
#pragma once

#include "platform/services.h"

namespace nuvark::platform {
// Builds the services available in this mode. Without a display (the headless
// runner) the window-bound facilities (folder picker, print engine) stay null.
Services make_linux_services(bool with_display);
}  // namespace nuvark::platform
