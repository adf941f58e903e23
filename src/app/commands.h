// The one command table of the program: every feature registers its commands here.
#pragma once

#include "bridge/dispatcher.h"

namespace nuvark::app {
CommandTable build_command_table();
}  // namespace nuvark::app
