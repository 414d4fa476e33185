/* A file-manager stand-in for desktop tests: a small window at the screen's top-left corner
 * whose label can be dragged, offering the files named on the command line as a URI list. */
#include <gtk/gtk.h>

static gchar **uris;

static void on_drag_data_get(GtkWidget *widget, GdkDragContext *context, GtkSelectionData *data,
                             guint info, guint time, gpointer user_data) {
    (void)widget, (void)context, (void)info, (void)time, (void)user_data;
    gtk_selection_data_set_uris(data, uris);
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    uris = g_new0(gchar *, argc);
    for (int i = 1; i < argc; i++) {
        uris[i - 1] = g_filename_to_uri(argv[i], NULL, NULL);
    }
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag-source");
    gtk_window_set_default_size(GTK_WINDOW(window), 160, 120);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    GtkWidget *box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("notes.md"));
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY);
    gtk_drag_source_add_uri_targets(box);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
