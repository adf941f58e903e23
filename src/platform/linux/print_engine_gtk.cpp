// Silent printing with WebKitGTK: each document gets its own hidden web view
// (never shown, no command bridge, JavaScript off), printed to a PDF file
// through the toolkit's print-to-file printer without a dialog.
#include "platform/linux/print_engine_gtk.h"

#include <gtk/gtk.h>

#include <map>
#include <string>

#include "app/assets.h"
#include "platform/linux/asset_scheme.h"

namespace nuvark::platform {
namespace {

// The main window's web view, or null. register_main_web_view makes it a GObject weak pointer, so
// it becomes null when the view is finalized.
WebKitWebView* g_main_view = nullptr;

class GtkPrintEngine;

// One pending render, owned by the engine's map under its label from render_pdf until close_worker
// deletes it. started keeps a repeated load-finished from printing twice; delivered lets only the
// first outcome through.
struct Worker {
  GtkPrintEngine* engine = nullptr;
  std::string label;
  PageSpec page;
  std::string pdf_path;
  std::function<void(RenderOutcome)> done;
  WebKitWebView* view = nullptr;
  WebKitPrintOperation* op = nullptr;
  bool started = false;
  bool delivered = false;

  // Answers once. A worker that answered is closed once the signal returns.
  void deliver(RenderOutcome r, bool close_after = true);
};

class GtkPrintEngine final : public PrintEngine {
 public:
  // Closing each worker reports Closed to those that have not answered; the shared web context is
  // released last.
  ~GtkPrintEngine() override {
    while (!workers_.empty()) close_worker(workers_.begin()->first);
    if (context_) g_object_unref(context_);
  }

  void render_pdf(const std::string& label, const std::string& html, const PageSpec& page,
                  const std::string& pdf_path, std::function<void(RenderOutcome)> done) override {
    // A label already in use first closes its older worker, whose caller hears Closed; the new
    // worker then takes that label's slot.
    auto* w = new Worker{this, label, page, pdf_path, std::move(done)};
    close_worker(label);
    workers_[label] = w;

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, FALSE);
    webkit_settings_set_enable_javascript_markup(settings, FALSE);
    webkit_settings_set_print_backgrounds(settings, TRUE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    // ref_sink makes the worker own the floating widget; close_worker destroys it and drops that
    // reference.
    w->view = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context(), "settings", settings, nullptr)));
    g_object_unref(settings);
    gtk_widget_set_name(GTK_WIDGET(w->view), label.c_str());
    gtk_widget_set_size_request(GTK_WIDGET(w->view), 400, 600);
    g_signal_connect(w->view, "load-changed", G_CALLBACK(on_load_changed), w);
    g_signal_connect(w->view, "load-failed", G_CALLBACK(on_load_failed), w);
    g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(on_terminated), w);
    webkit_web_view_load_html(w->view, html.c_str(), "app://localhost/");
  }

  // The worker leaves the map first, so a re-entrant close of the same label from the Closed
  // callback finds nothing. Handlers are disconnected before the operation and view are released,
  // so none can fire into the deleted worker.
  void close_worker(const std::string& label) override {
    auto it = workers_.find(label);
    if (it == workers_.end()) return;
    Worker* w = it->second;
    workers_.erase(it);
    // Closed before it answered: the answer is lost, and the caller hears so.
    w->deliver({RenderFailure::Closed, {}}, false);
    if (w->op) {
      g_signal_handlers_disconnect_by_data(w->op, w);
      g_object_unref(w->op);
    }
    if (w->view) {
      g_signal_handlers_disconnect_by_data(w->view, w);
      webkit_web_view_stop_loading(w->view);
      gtk_widget_destroy(GTK_WIDGET(w->view));
      g_object_unref(w->view);
    }
    delete w;
  }

  // Returns false when no main view is registered or it is not inside a window; true only means
  // the dialog was scheduled. The idle callback checks the view again, since it may be gone by
  // then.
  bool show_print_dialog() override {
    if (!g_main_view) return false;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(g_main_view));
    if (!GTK_IS_WINDOW(top)) return false;
    // The dialog runs its own loop: start it after this call has answered.
    g_idle_add(
        [](gpointer) -> gboolean {
          if (!g_main_view) return G_SOURCE_REMOVE;
          WebKitPrintOperation* op = webkit_print_operation_new(g_main_view);
          GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(g_main_view));
          webkit_print_operation_run_dialog(op, GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
          g_object_unref(op);
          return G_SOURCE_REMOVE;
        },
        nullptr);
    return true;
  }

  // Closing from inside a signal of the worker's own objects is unsafe: defer.
  void close_later(const std::string& label) {
    // The idle callback closes by label on a later turn of the main loop; a label with no worker
    // by then is a no-op.
    struct Later {
      GtkPrintEngine* engine;
      std::string label;
    };
    g_idle_add(
        [](gpointer p) -> gboolean {
          auto* l = static_cast<Later*>(p);
          l->engine->close_worker(l->label);
          delete l;
          return G_SOURCE_REMOVE;
        },
        new Later{this, label});
  }

 private:
  // Built on the first render, so the engine may exist before GTK starts. The ephemeral data
  // manager stores nothing on disk, and app is registered as secure and CORS-enabled so its assets
  // load in the page.
  WebKitWebContext* context() {
    if (!context_) {
      WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
      context_ = webkit_web_context_new_with_website_data_manager(data);
      g_object_unref(data);
      webkit_web_context_register_uri_scheme(context_, "app", platform::serve_app_asset, nullptr,
                                             nullptr);
      WebKitSecurityManager* sec = webkit_web_context_get_security_manager(context_);
      webkit_security_manager_register_uri_scheme_as_secure(sec, "app");
      webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, "app");
    }
    return context_;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* w = static_cast<Worker*>(data);
    if (event != WEBKIT_LOAD_FINISHED || w->started || w->delivered) return;
    w->started = true;
    start_print(w);
  }

  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error,
                                 gpointer data) {
    auto* w = static_cast<Worker*>(data);
    // A cancelled load is ignored, and so is any failure after printing has started, when the
    // print operation's own signals answer instead.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
    if (!w->started) w->deliver({RenderFailure::ContentLoad, error->message});
    return FALSE;
  }

  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    static_cast<Worker*>(data)->deliver({RenderFailure::Closed, {}});
  }

  static void on_print_failed(WebKitPrintOperation*, GError* error, gpointer data) {
    static_cast<Worker*>(data)->deliver({RenderFailure::PrintFailed, error ? error->message : ""});
  }

  static void on_print_finished(WebKitPrintOperation*, gpointer data) {
    static_cast<Worker*>(data)->deliver({});
  }

  static void start_print(Worker* w) {
    const PageSpec& p = w->page;
    const GtkPageOrientation orientation =
        p.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT;
    GError* err = nullptr;
    // GLib converts only absolute paths; a relative or unconvertible path fails as OutputFile
    // before any print settings exist.
    gchar* uri = g_filename_to_uri(w->pdf_path.c_str(), nullptr, &err);
    if (!uri) {
      w->deliver({RenderFailure::OutputFile, err->message});
      g_error_free(err);
      return;
    }
    GtkPrintSettings* s = gtk_print_settings_new();
    // The print-to-file printer's name is translated with the toolkit's locale.
    gtk_print_settings_set_printer(s, g_dgettext("gtk30", "Print to File"));
    gtk_print_settings_set(s, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    gtk_print_settings_set(s, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    g_free(uri);
    gtk_print_settings_set_n_copies(s, p.copies);
    gtk_print_settings_set_collate(s, TRUE);
    gtk_print_settings_set_orientation(s, orientation);
    // GTK takes the scale as a percent, so a p.scale of 0.9 becomes 90.
    gtk_print_settings_set_scale(s, p.scale * 100.0);
    gtk_print_settings_set_use_color(s, p.color);
    gtk_print_settings_set_duplex(
        s, p.two_sided ? GTK_PRINT_DUPLEX_HORIZONTAL : GTK_PRINT_DUPLEX_SIMPLEX);

    GtkPageSetup* setup = gtk_page_setup_new();
    // A custom paper is used only when both sizes are set; otherwise the toolkit default stays.
    // The size goes to both the setup and the settings, and one margin serves all four sides.
    if (p.paper_width_mm && p.paper_height_mm) {
      GtkPaperSize* paper = gtk_paper_size_new_custom("nuvark-paper", "Nuvark", *p.paper_width_mm,
                                                      *p.paper_height_mm, GTK_UNIT_MM);
      gtk_page_setup_set_paper_size(setup, paper);
      gtk_print_settings_set_paper_size(s, paper);
      gtk_paper_size_free(paper);
    }
    gtk_page_setup_set_orientation(setup, orientation);
    gtk_page_setup_set_top_margin(setup, p.margin_mm, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(setup, p.margin_mm, GTK_UNIT_MM);
    gtk_page_setup_set_left_margin(setup, p.margin_mm, GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(setup, p.margin_mm, GTK_UNIT_MM);

    // The worker keeps the operation until close_worker; the local settings and setup references
    // are dropped once they are handed over.
    w->op = webkit_print_operation_new(w->view);
    webkit_print_operation_set_print_settings(w->op, s);
    webkit_print_operation_set_page_setup(w->op, setup);
    g_object_unref(s);
    g_object_unref(setup);
    g_signal_connect(w->op, "failed", G_CALLBACK(on_print_failed), w);
    g_signal_connect(w->op, "finished", G_CALLBACK(on_print_finished), w);
    webkit_print_operation_print(w->op);
  }

  WebKitWebContext* context_ = nullptr;
  std::map<std::string, Worker*> workers_;
};

// The callback is moved out before it runs, so it fires at most once even if it re-enters the
// engine. Closing is deferred because every caller that closes runs inside a signal handler of the
// worker's own view or print operation.
void Worker::deliver(RenderOutcome s, bool close_after) {
  if (delivered) return;
  delivered = true;
  auto cb = std::move(done);
  done = nullptr;
  if (cb) cb(std::move(s));
  if (close_after) engine->close_later(label);
}

}  // namespace

std::shared_ptr<PrintEngine> make_gtk_print_engine() { return std::make_shared<GtkPrintEngine>(); }

// The weak pointer moves from the old view to the new one, so destroying the old view later no
// longer clears g_main_view.
void register_main_web_view(WebKitWebView* view) {
  if (g_main_view)
    g_object_remove_weak_pointer(G_OBJECT(g_main_view), reinterpret_cast<gpointer*>(&g_main_view));
  g_main_view = view;
  if (view) g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&g_main_view));
}

}  // namespace nuvark::platform
