/*
 * Serves the packed front end to WebKit for app-scheme requests. It looks up the request path
 * among the assets, falls back to the page shell when the path has no extension, and answers with
 * an in-memory stream typed with the asset's MIME type.
 */
#include "platform/linux/asset_scheme.h"

#include <gio/gio.h>

#include <string>

#include "app/assets.h"
#include "app/start_trace.h"

namespace nuvark::platform {

void serve_app_asset(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  auto asset = app::load_asset(path);
  if (!asset) {
    // The dot is searched for only after the last slash. So "/a.b/route" counts as extensionless
    // and gets /index.html, while a missing "/x/logo.png" gets a not-found error.
    auto slash = path.find_last_of('/');
    if (path.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos)
      asset = app::load_asset("/index.html");
  }
  if (!asset) {
    GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset: %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  // The bytes move to the heap so GBytes can point at them; the free function deletes the string
  // when the last reference drops.
  auto* body = new std::string(std::move(asset->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(resp, asset->mime.c_str());
  webkit_uri_scheme_request_finish_with_response(request, resp);
  app::start_mark("asset", path.c_str());
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace nuvark::platform
