// The smallest WebKitGTK program that shows the host's page the way the host does: a frameless
// 1120×720 window, shown after its first finished load, the built front end served from a folder
// on the "lirn" scheme. The start-up benchmark runs it beside the host for comparison.
// With --round-trip it also answers script messages at once and, once shown, times them from the
// page the way the benchmark times the host's invoke (batches), prints the figures and quits.
// With --url it shows that page instead, with the page's console on stdout: the page benchmarks
// run their pages in it (bench/enginePage.ts).
// Usage: bench_webkit_minimal <web-dist folder> [--round-trip]
//        bench_webkit_minimal --url <url>
// bench-deps: PkgConfig::GTK
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char* web_root;

static void serve(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (!path || strcmp(path, "/") == 0 || strstr(path, ".."))
        path = "/index.html";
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
    GInputStream* stream =
        g_memory_input_stream_new_from_data(data ? data : g_strdup(""), size, g_free);
    webkit_uri_scheme_request_finish(request, stream, (gint64)size, mime);
    g_object_unref(stream);
    g_free(mime);
    g_free(type);
    g_free(file);
}

static gboolean round_trip = FALSE;

// As the host does: without a GPU render node WebKit paints on the CPU, its faster path there.
static void prefer_cpu_painting_without_gpu(void) {
    GDir* dri = g_dir_open("/dev/dri", 0, NULL);
    gboolean render_node = FALSE;
    for (const char* name; dri && (name = g_dir_read_name(dri));) {
        render_node = render_node || g_str_has_prefix(name, "renderD");
    }
    if (dri) {
        g_dir_close(dri);
    }
    if (!render_node) {
        g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
    }
}

static gboolean answer(WebKitUserContentManager*, JSCValue* message,
                       WebKitScriptMessageReply* reply, gpointer) {
    JSCValue* value =
        jsc_value_new_string(jsc_value_get_context(message), "{\"ok\":true,\"value\":null}");
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    return TRUE;
}

static const char* kRoundTrip =
    "const post = (m) => window.webkit.messageHandlers.lirn.postMessage(m);"
    "const call = async () => JSON.parse(await post(JSON.stringify({ cmd: 'app:version', args: {} "
    "})));"
    "for (let i = 0; i < 50; i += 1) await call();"
    "const perCall = [];"
    "for (let b = 0; b < 40; b += 1) {"
    "  const start = performance.now();"
    "  for (let i = 0; i < 50; i += 1) await call();"
    "  perCall.push((performance.now() - start) / 50);"
    "}"
    "return JSON.stringify(perCall);";

static void print_round_trip(GObject* view, GAsyncResult* result, gpointer) {
    JSCValue* value =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, NULL);
    char* text = value ? jsc_value_to_string(value) : g_strdup("null");
    g_print("round-trip %s\n", text);
    g_free(text);
    gtk_main_quit();
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer window) {
    static gboolean shown = FALSE;
    if (event != WEBKIT_LOAD_FINISHED || shown)
        return;
    shown = TRUE;
    gtk_widget_show_all(GTK_WIDGET(window));
    if (round_trip)
        webkit_web_view_call_async_javascript_function(view, kRoundTrip, -1, NULL, NULL, NULL, NULL,
                                                       print_round_trip, NULL);
}

int main(int argc, char** argv) {
    if (argc < 2 || (strcmp(argv[1], "--url") == 0 && argc < 3)) {
        g_printerr("usage: %s <web-dist folder> [--round-trip] | --url <url>\n", argv[0]);
        return 2;
    }
    const char* url = strcmp(argv[1], "--url") == 0 ? argv[2] : NULL;
    web_root = url ? NULL : argv[1];
    round_trip = !url && argc > 2 && strcmp(argv[2], "--round-trip") == 0;
    prefer_cpu_painting_without_gpu();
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

    WebKitUserContentManager* scripts = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(scripts, "lirn", NULL);
    g_signal_connect(scripts, "script-message-with-reply-received::lirn", G_CALLBACK(answer), NULL);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", scripts, NULL));
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
    gtk_container_add(GTK_CONTAINER(window), view);
    if (url) {
        WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    }
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url ? url : "lirn://localhost/index.html");

    gtk_main();
    return 0;
}
