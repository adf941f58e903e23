// The desktop shell on WebKitGTK: main window, asset scheme, command bridge,
// dialogs, link handling and WebDriver automation.
//
// Threads: GTK runs on the main thread. Page calls are queued to one command
// thread, which runs them one at a time in call order through the dispatcher;
// answers are posted back to the main loop, so the window never waits on a
// slow command.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "app/assets.h"
#include "platform/linux/asset_scheme.h"
#include "app/shell.h"
#include "platform/linux/print_engine_gtk.h"

namespace nuvark::app {
namespace {

constexpr const char* kScheme = "app";
constexpr const char* kOrigin = "app://localhost";
constexpr const char* kDevOrigin = "http://localhost:1420";
constexpr const char* kBridgeName = "nuvark";
constexpr const char* kTitle = "Nuvark POS — স্মার্ট পয়েন্ট অব সেল";

struct PendingCall {
  std::string name;
  Json args;
  WebKitScriptMessageReply* reply;  // ref'd; released on the main thread
  JSCContext* jsctx;                // ref'd: the page context the answer is made in
};

class CommandThread {
 public:
  explicit CommandThread(Dispatcher& d) : d_(d), thread_([this] { loop(); }) {}
  ~CommandThread() {
    {
      std::lock_guard<std::mutex> l(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void push(PendingCall c) {
    {
      std::lock_guard<std::mutex> l(mu_);
      q_.push_back(std::move(c));
    }
    cv_.notify_one();
  }

 private:
  void loop() {
    for (;;) {
      PendingCall c;
      {
        std::unique_lock<std::mutex> l(mu_);
        cv_.wait(l, [&] { return stop_ || !q_.empty(); });
        if (q_.empty()) return;
        c = std::move(q_.front());
        q_.pop_front();
      }
      WebKitScriptMessageReply* reply = c.reply;
      JSCContext* jsctx = c.jsctx;
      d_.call(c.name, c.args, [reply, jsctx](Result<Json> r) {
        struct Answer {
          WebKitScriptMessageReply* reply;
          JSCContext* jsctx;
          bool ok;
          std::string text;
        };
        auto* a = new Answer{reply, jsctx, r.ok(), r.ok() ? to_text(r.value()) : r.error()};
        g_main_context_invoke(
            nullptr,
            [](gpointer p) -> gboolean {
              auto* a = static_cast<Answer*>(p);
              if (a->ok) {
                JSCValue* v = jsc_value_new_from_json(a->jsctx, a->text.c_str());
                webkit_script_message_reply_return_value(a->reply, v);
                g_object_unref(v);
              } else {
                webkit_script_message_reply_return_error_message(a->reply, a->text.c_str());
              }
              webkit_script_message_reply_unref(a->reply);
              g_object_unref(a->jsctx);
              delete a;
              return G_SOURCE_REMOVE;
            },
            a);
      });
    }
  }

  Dispatcher& d_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<PendingCall> q_;
  bool stop_ = false;
  std::thread thread_;
};

struct Shell {
  AppContext* ctx = nullptr;
  std::unique_ptr<Dispatcher> dispatcher;
  std::unique_ptr<CommandThread> commands;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool automation = false;
  bool dev = false;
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
    return u.compare(0, n, origin) == 0 && (u.size() == n || u[n] == '/' || u[n] == '#' ||
                                            u[n] == '?');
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

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  // Only the program's own page may drive the core.
  if (!is_own_origin(s, webkit_web_view_get_uri(s->view))) {
    webkit_script_message_reply_return_error_message(reply, "commands are not available here");
    return TRUE;
  }
  char* text = jsc_value_to_json(value, 0);
  Json msg = text ? Json::parse(text, nullptr, false) : Json();
  g_free(text);
  if (msg.is_discarded() || !msg.is_object() || !msg.contains("name") || !msg["name"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, "a command needs a name");
    return TRUE;
  }
  Json args = msg.contains("args") ? msg["args"] : Json::object();
  webkit_script_message_reply_ref(reply);
  auto* jsctx = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  s->commands->push(PendingCall{msg["name"].get<std::string>(), std::move(args), reply, jsctx});
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(req);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // target="_blank" and window.open: never a second window of ours.
    if (is_external_scheme(uri) && !is_own_origin(s, uri)) open_external(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  const guint mods = webkit_navigation_action_get_modifiers(action);
  const bool link = webkit_navigation_action_get_navigation_type(action) ==
                    WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  if (is_external_scheme(uri) && !is_own_origin(s, uri)) {
    // The main window only ever shows the program's own page: outside
    // addresses go to the desktop's default handler.
    open_external(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (link && (mods & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) && !is_own_origin(s, uri)) {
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
  GtkWidget* box = gtk_message_dialog_new(
      GTK_WINDOW(s->window), GTK_DIALOG_MODAL,
      confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, confirm ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK,
      "%s", webkit_script_dialog_get_message(dialog));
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

void add_user_script(WebKitUserContentManager* ucm, const char* asset_path) {
  auto a = load_asset(asset_path);
  if (!a) {
    std::cerr << "nuvark-pos: missing built-in script " << asset_path << "\n";
    return;
  }
  WebKitUserScript* script = webkit_user_script_new(
      a->bytes.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
}

}  // namespace

int run_shell(AppContext& ctx, const CommandTable& table, const ShellOptions& opts, int argc,
              char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "nuvark-pos: the application could not run: no display\n";
    return 1;
  }
  Shell s;
  s.ctx = &ctx;
  s.automation = opts.automation;
  s.dev = opts.dev;
  ctx.os.post_to_ui = [](std::function<void()> fn) {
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
  s.dispatcher = std::make_unique<Dispatcher>(table, ctx);
  s.commands = std::make_unique<CommandThread>(*s.dispatcher);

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

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kBridgeName, nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::nuvark",
                   G_CALLBACK(on_bridge_message), &s);
  add_user_script(ucm, "/__shell/bridge.js");
  add_user_script(ucm, "/__shell/link-guard.js");

  s.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web,
                                        "user-content-manager", ucm, "is-controlled-by-automation",
                                        opts.automation ? TRUE : FALSE, nullptr));
  platform::register_main_web_view(s.view);  // the page the print dialog prints
  WebKitSettings* settings = webkit_web_view_get_settings(s.view);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, opts.dev ? TRUE : FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  // Under test automation the page's console goes to the program's output,
  // which the end-to-end tests keep when a test fails.
  if (opts.automation) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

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
  g_signal_connect(s.view, "script-dialog", G_CALLBACK(on_script_dialog), &s);
  g_signal_connect(s.view, "permission-request", G_CALLBACK(on_permission_request), &s);
  g_signal_connect_swapped(s.view, "close", G_CALLBACK(gtk_widget_destroy), s.window);
  g_signal_connect(s.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  webkit_web_view_load_uri(s.view, opts.dev ? "http://localhost:1420/" : "app://localhost/");
  gtk_widget_show_all(s.window);
  gtk_main();
  ctx.os.post_to_ui = nullptr;
  s.commands.reset();  // waits for the command in progress
  g_object_unref(ucm);
  g_object_unref(web);
  return 0;
}

}  // namespace nuvark::app
