// File dialogs through GtkFileChooserDialog, answered from its "response" signal so that the event
// loop keeps running while the dialog is open.
#include "platform/dialogs.hpp"

#include <gtk/gtk.h>

#include <cctype>
#include <filesystem>

#include "platform/gtk/gtk_backend.hpp"
#include "platform/platform.hpp"

namespace plat::gtk {
namespace {

// Carries the caller's callback from run to on_response, which may come much later. run allocates
// one per dialog, and on_response moves the callback out and deletes it.
struct Pending {
    Dialogs::Done done;
};

// A filter that asks about each file itself: it needs the file's permissions, which no pattern
// can express. Files without a local path (a remote location) are not shown by it.
gboolean admits_file(const GtkFileFilterInfo* info, gpointer data) {
    if (info->filename == nullptr)
        return FALSE;
    return filter_admits(*static_cast<const FileFilter*>(data), info->filename) ? TRUE : FALSE;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const auto& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        if (f.executable) {
            // The filter gets its own heap copy of f, because open and save return while the
            // dialog is still up and the caller's spec may be gone by the time GTK calls
            // admits_file. The second lambda deletes the copy when the filter itself goes. No
            // pattern is added here, so filter_admits alone decides.
            gtk_file_filter_add_custom(
                filter, GTK_FILE_FILTER_FILENAME, admits_file, new FileFilter(f),
                [](gpointer data) { delete static_cast<FileFilter*>(data); });
            gtk_file_chooser_add_filter(chooser, filter);
            continue;
        }
        for (const auto& ext : f.extensions) {
            // Both spellings mean every file. Sent through the code below, "*" would become "*.*"
            // and hide names without a dot, and an empty string would become "*.", which matches
            // only names ending in one.
            if (ext == "*" || ext.empty()) {
                gtk_file_filter_add_pattern(filter, "*");
                continue;
            }
            // Patterns are case-sensitive: "*.png", "*.PNG" and the extension as written
            // ("*.AppImage").
            std::string lower = ext, upper = ext;
            for (auto& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (auto& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // The comparisons avoid adding a pattern twice: "AppImage" gives three patterns, "png"
            // gives two, and "7", which has no case, gives one.
            gtk_file_filter_add_pattern(filter, ("*." + lower).c_str());
            if (upper != lower)
                gtk_file_filter_add_pattern(filter, ("*." + upper).c_str());
            if (ext != lower && ext != upper)
                gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
        }
        // The chooser takes over the new filter's reference, so nothing is released here.
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// Runs once per dialog, on the main loop, for every way it can end. Cancel or closing the window
// leaves paths empty, so done is called then too, and an empty list means that nothing was chosen.
void on_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    std::vector<std::string> paths;
    if (response == GTK_RESPONSE_ACCEPT) {
        // Both the list and the strings in it belong to the caller: each string is freed once
        // copied, then the list itself.
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        for (GSList* f = files; f != nullptr; f = f->next) {
            paths.emplace_back(static_cast<char*>(f->data));
            g_free(f->data);
        }
        g_slist_free(files);
    }
    // The callback has to leave pending before the delete. It runs last, when the modal dialog is
    // already gone, so it can open another dialog or take its time without the old one staying on
    // screen.
    Dialogs::Done done = std::move(pending->done);
    delete pending;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    done(std::move(paths));
}

// The dialog belongs to the window that asked for it: the window manager keeps it above that
// window and centres it there. Without one (or once it is gone) the dialog stands on its own.
GtkWidget* make_dialog(GtkWindow* parent, const std::string& title, GtkFileChooserAction action,
                       const char* accept) {
    // The label and response pairs are a variadic list that must end with nullptr. Only the second
    // button yields GTK_RESPONSE_ACCEPT, the value on_response tests for.
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(title.empty() ? nullptr : title.c_str(), parent, action, "取消",
                                    GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    if (parent != nullptr)
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
    return dialog;
}

// Shows the dialog and returns at once; the result arrives through done. The handler is connected
// before the dialog appears, and takes ownership of the Pending.
void run(GtkWidget* dialog, Dialogs::Done done) {
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), new Pending{std::move(done)});
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
}

class Dialogs final : public plat::Dialogs {
  public:
    explicit Dialogs(Platform& platform) : platform_(platform) {}

    void open(const OpenDialogSpec& spec, WindowId parent, Done done) override {
        GtkWidget* dialog = make_dialog(
            native_window(platform_, parent), spec.title,
            spec.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
            "打开");
        auto* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_select_multiple(chooser, spec.multiple);
        if (!spec.directory)
            add_filters(chooser, spec.filters);
        if (!spec.default_path.empty()) {
            // With an error_code the filesystem checks do not throw; a failed check counts as "no"
            // and the next branch is tried. An existing /tmp/a.txt is preselected, a missing one
            // just opens /tmp, and a missing bare "a.txt" leaves the chooser where it starts by
            // default.
            std::error_code ec;
            const std::filesystem::path path(spec.default_path);
            if (std::filesystem::is_directory(path, ec)) {
                gtk_file_chooser_set_current_folder(chooser, path.c_str());
            } else if (std::filesystem::exists(path, ec)) {
                gtk_file_chooser_select_filename(chooser, path.c_str());
            } else if (path.has_parent_path()) {
                gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
            }
        }
        run(dialog, std::move(done));
    }

    void save(const SaveDialogSpec& spec, WindowId parent, Done done) override {
        GtkWidget* dialog = make_dialog(native_window(platform_, parent), spec.title,
                                        GTK_FILE_CHOOSER_ACTION_SAVE, "保存");
        auto* chooser = GTK_FILE_CHOOSER(dialog);
        // GTK asks the user before an existing file is chosen, so the response comes only after
        // they agree.
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        add_filters(chooser, spec.filters);
        if (!spec.default_path.empty()) {
            std::error_code ec;
            const std::filesystem::path path(spec.default_path);
            if (std::filesystem::is_directory(path, ec)) {
                gtk_file_chooser_set_current_folder(chooser, path.c_str());
            } else {
                // The file to save often does not exist yet and so cannot be selected; folder and
                // name are set apart instead. /tmp/report.pdf opens /tmp with "report.pdf" in the
                // name field, and a bare "report.pdf" fills in the name only.
                if (path.has_parent_path()) {
                    gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
                }
                gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
            }
        }
        run(dialog, std::move(done));
    }

  private:
    Platform& platform_;
};

}  // namespace

std::unique_ptr<plat::Dialogs> make_dialogs(Platform& platform) {
    return std::make_unique<Dialogs>(platform);
}

}  // namespace plat::gtk
