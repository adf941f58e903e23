// Registration of the credential vault commands (vault_*).
#pragma once

#include "bridge/dispatcher.h"

namespace nuvark::vault {
void register_vault_commands(CommandTable& t);
// Reads the stored session on the vault's own thread now, so that the page's
// first vault_load_session is answered without waiting on the keyring. Only
// that first ask takes it; any other session call drops it.
void read_session_ahead(AppContext& ctx);
}  // namespace nuvark::vault
