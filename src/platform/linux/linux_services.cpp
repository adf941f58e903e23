#include "platform/linux/linux_services.h"

namespace nuvark::platform {

Services make_linux_services(bool with_display) {
  Services s;
  (void)with_display;
  return s;
}

}  // namespace nuvark::platform
