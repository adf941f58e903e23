/* The yardstick of the page benchmarks: a bare WebKitGTK window loading a
 * trivial page, driven by WebKitWebDriver exactly like the program
 * (--automation, application name "nuvark-bare-page"). Its start-up time and
 * the memory of its processes are what the program's figures are compared to. */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static WebKitWebView *view;

static const char *kPage =
    "<!doctype html><html><head><meta charset=utf-8><title>bare</title></head>"
    "<body><main id=bare-ready>ready</main></body></html>";

static WebKitWebView *on_create_view(WebKitAutomationSession *session, gpointer data) {
  (void)session;
  (void)data;
  return view;
}

static void on_automation_started(WebKitWebContext *ctx, WebKitAutomationSession *session,
                                  gpointer data) {
  (void)ctx;
  (void)data;
  WebKitApplicationInfo *info = webkit_application_info_new();
  webkit_application_info_set_name(info, "nuvark-bare-page");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_view), NULL);
}

int main(int argc, char **argv) {
  gboolean automation = FALSE;
  for (int i = 1; i < argc; ++i)
    if (strcmp(argv[i], "--automation") == 0) automation = TRUE;
  gtk_init(&argc, &argv);
  WebKitWebContext *ctx = webkit_web_context_new_ephemeral();
  if (automation) {
    webkit_web_context_set_automation_allowed(ctx, TRUE);
    g_signal_connect(ctx, "automation-started", G_CALLBACK(on_automation_started), NULL);
  }
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx,
                                      "is-controlled-by-automation", automation, NULL));
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_html(view, kPage, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
