// The smallest WebKitGTK program that shows the host's page the way the host does: a frameless
// 1120×720 window, shown after its first finished load, the built front end served from a folder
// on the "lirn" scheme. The start-up benchmark runs it beside the host for comparison.
// Usage: bench_webkit_minimal <web-dist folder>
// bench-deps: PkgConfig::GTK
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char* web_root;

static void serve(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (!path || strcmp(path, "/") == 0 || strstr(path, "..")) path = "/index.html";
    char* file = g_build_filename(web_root, path, NULL);
    gchar* data = NULL;
    gsize size = 0;
    if (!g_file_get_contents(file, &data, &size, NULL)) {  // a route of the app: its index page
        g_free(file);
        file = g_build_filename(web_root, "index.html", NULL);
        g_file_get_contents(file, &data, &size, NULL);
    }
    gchar* type = g_content_type_guess(file, NULL, 0, NULL);
    gchar* mime = g_content_type_get_mime_type(type);
    GInputStream* stream = g_memory_input_stream_new_from_data(data ? data : g_strdup(""), size, g_free);
    webkit_uri_scheme_request_finish(request, stream, (gint64)size, mime);
    g_object_unref(stream);
    g_free(mime);
    g_free(type);
    g_free(file);
}

static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer window) {
    static gboolean shown = FALSE;
    if (event != WEBKIT_LOAD_FINISHED || shown) return;
    shown = TRUE;
    gtk_widget_show_all(GTK_WIDGET(window));
}

int main(int argc, char** argv) {
    if (argc < 2) {
        g_printerr("usage: %s <web-dist folder>\n", argv[0]);
        return 2;
    }
    web_root = argv[1];
    gtk_init(&argc, &argv);

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "lirn", serve, NULL, NULL);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "lirn");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "lirn");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "WebKitGTK minimal");
    gtk_window_set_default_size(GTK_WINDOW(window), 1120, 720);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GtkWidget* view = webkit_web_view_new_with_context(context);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "lirn://localhost/index.html");

    gtk_main();
    return 0;
}
