// Registration of the credential vault commands (vault_*).
#pragma once

#include "bridge/dispatcher.h"

namespace nuvark::vault {
void register_vault_commands(CommandTable& t);
}  // namespace nuvark::vault
