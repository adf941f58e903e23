// The `app://localhost` scheme handler that serves the packed front end, for
// the main window and for the print worker's documents (fonts, images).
#pragma once

#include <webkit2/webkit2.h>

namespace nuvark::platform {

// A WebKitURISchemeRequestCallback. A path without an asset and without a file
// extension gets the page shell, whose first script turns it into a route.
void serve_app_asset(WebKitURISchemeRequest* request, gpointer user_data);

}  // namespace nuvark::platform
