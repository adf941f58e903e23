// The desktop shell on WebKitGTK: main window, asset scheme, command bridge,
// dialogs, link handling and WebDriver automation.
//
// Threads: GTK runs on the main thread. The page bridge (bridge/page_bridge.h)
// queues page calls to one command thread, which parses, runs and serialises
// them one at a time in call order; answers come back to the main loop as
// text, so the window never waits on a slow command or a large value.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <malloc.h>
#include <memory>
#include <string>
#include <string_view>

#include "app/assets.h"
#include "bridge/page_bridge.h"
#include "platform/linux/asset_scheme.h"
#include "app/shell.h"
#include "app/start_trace.h"
#include "platform/linux/print_engine_gtk.h"

namespace nuvark::app {
namespace {

constexpr const char* kScheme = "app";
constexpr const char* kOrigin = "app://localhost";
constexpr const char* kDevOrigin = "http://localhost:1420";
constexpr const char* kBridgeName = "nuvark";
constexpr const char* kTitle = "Nuvark POS — স্মার্ট পয়েন্ট অব সেল";

struct Shell {
  AppContext* ctx = nullptr;
  std::unique_ptr<PageBridge> bridge;
  WebKitUserContentManager* ucm = nullptr;
  std::string bridge_script;  // with the secret placeholder
  std::string link_guard_script;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool automation = false;
  bool dev = false;
  guint trim_timer = 0;
  gint64 last_answer_us = 0;  // monotonic
};

bool starts_with_ci(const char* s, const char* prefix) {
  return s && g_ascii_strncasecmp(s, prefix, std::strlen(prefix)) == 0;
}

bool is_external_scheme(const char* uri) {
  return starts_with_ci(uri, "http:") || starts_with_ci(uri, "https:") ||
         starts_with_ci(uri, "mailto:") || starts_with_ci(uri, "tel:");
}

bool is_own_origin(const Shell* s, const char* uri) {
  if (!uri) return false;
  std::string u = uri;
  auto own = [&](const char* origin) {
    size_t n = std::strlen(origin);
    return u.compare(0, n, origin) == 0 &&
           (u.size() == n || u[n] == '/' || u[n] == '#' || u[n] == '?');
  };
  return own(kOrigin) || (s->dev && own(kDevOrigin));
}

void open_external(const char* uri) {
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &err)) {
    std::cerr << "open external failed: " << (err ? err->message : "unknown") << "\n";
    g_clear_error(&err);
  }
}

// What the page's answer needs once the command thread is done.
// The reply and the page's script context belong to the UI thread. The
// answer is sent there, and both are let go there at once; the last copy of
// the answer function may die on a command thread, so a reply never sent is
// handed back to the UI thread to be let go (never unreferenced elsewhere).
struct PendingReply {
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), jsctx(JSC_CONTEXT(g_object_ref(c))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  WebKitScriptMessageReply* reply;
  JSCContext* jsctx;  // the page context the answer is made in

  // On the UI thread only.
  void release() {
    if (reply) webkit_script_message_reply_unref(reply);
    if (jsctx) g_object_unref(jsctx);
    reply = nullptr;
    jsctx = nullptr;
  }
  ~PendingReply() {
    if (!reply && !jsctx) return;
    struct Refs {
      WebKitScriptMessageReply* reply;
      JSCContext* jsctx;
    };
    g_idle_add(
        [](gpointer p) -> gboolean {
          auto* r = static_cast<Refs*>(p);
          if (r->reply) webkit_script_message_reply_unref(r->reply);
          if (r->jsctx) g_object_unref(r->jsctx);
          delete r;
          return G_SOURCE_REMOVE;
        },
        new Refs{reply, jsctx});
  }
};

// What the core freed after a large answer (a pull's chunk, a whole list)
// stays with the C allocator, in this process's memory, until it is handed
// back to the system: done once the bridge has been quiet for a while, so
// the page never waits on it.
constexpr guint kTrimAfterQuietSeconds = 3;

gboolean trim_if_quiet(gpointer p) {
  auto* s = static_cast<Shell*>(p);
  const gint64 quiet_us = g_get_monotonic_time() - s->last_answer_us;
  const gint64 wanted_us = gint64{kTrimAfterQuietSeconds} * G_USEC_PER_SEC;
  if (quiet_us < wanted_us) {
    // Answers came meanwhile: wait out the rest of the quiet time.
    s->trim_timer =
        g_timeout_add(static_cast<guint>((wanted_us - quiet_us) / 1000 + 1), trim_if_quiet, s);
    return G_SOURCE_REMOVE;
  }
  s->trim_timer = 0;
  malloc_trim(0);
  return G_SOURCE_REMOVE;
}

// One timer at a time: an answer only notes its time.
void trim_when_quiet(Shell* s) {
  s->last_answer_us = g_get_monotonic_time();
  if (!s->trim_timer)
    s->trim_timer = g_timeout_add_seconds(kTrimAfterQuietSeconds, trim_if_quiet, s);
}

// The command's name from a message's text, for the start-up trace.
std::string traced_command_name(const std::string& message) {
  constexpr std::string_view key = "\"name\":\"";
  const size_t at = message.find(key);
  if (at == std::string::npos) return "?";
  const size_t from = at + key.size();
  const size_t to = message.find('"', from);
  return to == std::string::npos ? "?" : message.substr(from, std::min<size_t>(to - from, 64));
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  // Only the program's own page may drive the core; the bridge itself
  // refuses every frame but that page's top frame (it alone has the secret).
  if (!is_own_origin(s, webkit_web_view_get_uri(s->view)) || !s->bridge) {
    webkit_script_message_reply_return_error_message(reply, PageBridge::kRefused);
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "a command message is JSON text");
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  std::string message = text ? text : "";
  g_free(text);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  // The trace names the command only: its arguments may hold a token.
  std::string traced = start_trace_on() ? traced_command_name(message) : std::string();
  if (!traced.empty()) start_mark("bridge call", traced.c_str());
  s->bridge->receive(std::move(message), [s, pending, traced](PageBridge::Answer a) {
    if (!traced.empty())
      start_mark("bridge answer", (traced + " " + std::to_string(a.text.size()) + " B").c_str());
    if (a.ok) {
      // A string, parsed by the page: no object graph is built here.
      JSCValue* v = jsc_value_new_string(pending->jsctx, a.text.c_str());
      webkit_script_message_reply_return_value(pending->reply, v);
      g_object_unref(v);
    } else {
      webkit_script_message_reply_return_error_message(pending->reply, a.text.c_str());
    }
    pending->release();
    trim_when_quiet(s);
  });
  return TRUE;
}

bool is_mail_or_phone(const char* uri) {
  return starts_with_ci(uri, "mailto:") || starts_with_ci(uri, "tel:");
}

// Policy decisions do not say which frame asks, and a frame of any origin can
// ask: web addresses never leave the program from here. The top frame's link
// guard hands the page's outside links to the opener through the bridge.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(req);
  const bool clicked =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
      webkit_navigation_action_is_user_gesture(action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // target="_blank" and window.open: never a second window of ours.
    if (clicked && is_mail_or_phone(uri)) open_external(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (is_external_scheme(uri) && !is_own_origin(s, uri)) {
    // No outside page is ever shown in the window. A clicked mail or phone
    // link goes to the desktop's mail or phone program (never a browser).
    if (clicked && is_mail_or_phone(uri)) open_external(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  const guint mods = webkit_navigation_action_get_modifiers(action);
  if (clicked && (mods & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) && !is_own_origin(s, uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  if (s->automation) return FALSE;  // WebDriver answers dialogs itself
  const auto type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(s->window), GTK_DIALOG_MODAL,
                                          confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                          confirm ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
                                          webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), "Nuvark POS");
  const int answer = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  if (confirm) webkit_script_dialog_confirm_set_confirmed(dialog, answer == GTK_RESPONSE_YES);
  return TRUE;
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) {
  auto* s = static_cast<Shell*>(data);
  // The camera reader of the sell screen; only for the program's own page.
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) &&
      is_own_origin(s, webkit_web_view_get_uri(view))) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Shell*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "nuvark-pos");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

constexpr const char* kSecretPlaceholder = "__NUVARK_PAGE_SECRET__";

std::string asset_text(const char* path) {
  auto a = load_asset(path);
  if (!a) {
    std::cerr << "nuvark-pos: missing built-in script " << path << "\n";
    return {};
  }
  return std::move(a->bytes);
}

void add_top_frame_script(WebKitUserContentManager* ucm, const std::string& source) {
  if (source.empty()) return;
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
}

// Every page load gets a bridge script with a secret of its own; the
// previous page's secret stops working at once.
void install_page_scripts(Shell* s) {
  webkit_user_content_manager_remove_all_scripts(s->ucm);
  std::string bridge = s->bridge_script;
  const size_t at = bridge.find(kSecretPlaceholder);
  if (at != std::string::npos) {
    bridge.replace(at, std::strlen(kSecretPlaceholder), s->bridge->new_page_secret());
    add_top_frame_script(s->ucm, bridge);
  } else {
    std::cerr << "nuvark-pos: the bridge script has no place for its secret\n";
  }
  add_top_frame_script(s->ucm, s->link_guard_script);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  static const char* const names[] = {"load started", "load redirected", "load committed",
                                      "load finished"};
  start_mark(names[event]);
  if (event == WEBKIT_LOAD_STARTED) install_page_scripts(static_cast<Shell*>(data));
}

}  // namespace

int run_shell(AppContext& ctx, const CommandTable& table, const ShellOptions& opts, int argc,
              char** argv) {
  start_mark("shell");
  // Memory of the web processes, which inherit this environment (a value
  // already set wins); set before GTK starts any thread of its own. At
  // 100,000 products, after a counter session, each kept the web process
  // smaller, and the counter's keystrokes, scans and sales answered as
  // quickly without what it turns off:
  // - the script engine's optimising tier (about 13 MB): the counter's work
  //   is short steps, never long enough to pay it back;
  // - the C allocator handing freed memory back above 128 KB instead of a
  //   threshold that grows with the largest block freed (about 4 MB).
  g_setenv("JSC_useDFGJIT", "false", FALSE);
  g_setenv("GLIBC_TUNABLES",
           "glibc.malloc.trim_threshold=131072:glibc.malloc.mmap_threshold=131072", FALSE);
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "nuvark-pos: the application could not run: no display\n";
    return 1;
  }
  start_mark("gtk init");
  Shell s;
  s.ctx = &ctx;
  s.automation = opts.automation;
  s.dev = opts.dev;
  auto post_to_ui = [](std::function<void()> fn) {
    auto* f = new std::function<void()>(std::move(fn));
    g_main_context_invoke(
        nullptr,
        [](gpointer p) -> gboolean {
          auto* f = static_cast<std::function<void()>*>(p);
          (*f)();
          delete f;
          return G_SOURCE_REMOVE;
        },
        f);
  };
  s.bridge = std::make_unique<PageBridge>(table, ctx, post_to_ui);
  s.bridge_script = asset_text("/__shell/bridge.js");
  s.link_guard_script = asset_text("/__shell/link-guard.js");

  start_mark("bridge made");
  // Web storage lives beside the store, so it survives restarts.
  const std::string web_data = (ctx.data_dir / "webview").string();
  const std::string web_cache = (ctx.data_dir / "webview-cache").string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", web_data.c_str(), "base-cache-directory", web_cache.c_str(), nullptr);
  WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  webkit_web_context_register_uri_scheme(web, kScheme, platform::serve_app_asset, nullptr, nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(sec, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, kScheme);
  if (opts.automation) {
    webkit_web_context_set_automation_allowed(web, TRUE);
    g_signal_connect(web, "automation-started", G_CALLBACK(on_automation_started), &s);
  }

  start_mark("web context");
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  s.ucm = ucm;
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kBridgeName, nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::nuvark", G_CALLBACK(on_bridge_message),
                   &s);
  install_page_scripts(&s);

  s.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web,
                                        "user-content-manager", ucm, "is-controlled-by-automation",
                                        opts.automation ? TRUE : FALSE, nullptr));
  platform::register_main_web_view(s.view);  // the page the print dialog prints
  WebKitSettings* settings = webkit_web_view_get_settings(s.view);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, opts.dev ? TRUE : FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  // A page restored from the back-forward cache would keep an old bridge secret.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // Under test automation the page's console goes to the program's output,
  // which the end-to-end tests keep when a test fails.
  if (opts.automation) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

  start_mark("web view");
  s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(s.window, "main");
  gtk_window_set_title(GTK_WINDOW(s.window), kTitle);
  gtk_window_set_default_size(GTK_WINDOW(s.window), 1280, 800);
  GdkGeometry hints{};
  hints.min_width = 1024;
  hints.min_height = 640;
  gtk_window_set_geometry_hints(GTK_WINDOW(s.window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(s.window), GTK_WIDGET(s.view));

  g_signal_connect(s.view, "decide-policy", G_CALLBACK(on_decide_policy), &s);
  g_signal_connect(s.view, "load-changed", G_CALLBACK(on_load_changed), &s);
  g_signal_connect(s.view, "script-dialog", G_CALLBACK(on_script_dialog), &s);
  g_signal_connect(s.view, "permission-request", G_CALLBACK(on_permission_request), &s);
  g_signal_connect_swapped(s.view, "close", G_CALLBACK(gtk_widget_destroy), s.window);
  g_signal_connect(s.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  webkit_web_view_load_uri(s.view, opts.dev ? "http://localhost:1420/" : "app://localhost/");
  gtk_widget_show_all(s.window);
  start_mark("window shown");
  gtk_main();
  // Ends the command thread first: a command still running may use the UI
  // poster, which goes only after that.
  s.bridge->shutdown();
  g_object_unref(ucm);
  g_object_unref(web);
  return 0;
}

}  // namespace nuvark::app
