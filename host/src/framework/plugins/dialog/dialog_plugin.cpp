/*
 * Turns a page's dialog options into platform specs, starts the open or save dialog, and answers
 * the page from the dialog's callback. Options are checked in full before a dialog starts, so a
 * malformed one rejects the call without showing anything. Chosen files are added to the
 * file-system plugin's scope before the answer goes out, so the page can use a path as soon as it
 * receives it.
 */
#include "framework/plugins/dialog/dialog_plugin.hpp"

#include "framework/app.hpp"
#include "framework/invoke_args.hpp"
#include "framework/plugins/fs/fs_plugin.hpp"
#include "platform/platform.hpp"

namespace fw::plugins {
namespace {

// An absent key becomes an empty string; an error from the argument check is passed on.
Result<std::string> optional_text(const Json& options, std::string_view cmd, std::string_view key) {
    auto value = args::optional_string(options, cmd, key);
    if (!value)
        return std::unexpected(value.error());
    return value->value_or("");
}

Result<bool> optional_flag(const Json& options, std::string_view cmd, std::string_view key) {
    auto value = args::optional_boolean(options, cmd, key);
    if (!value)
        return std::unexpected(value.error());
    return value->value_or(false);
}

// No filters gives an empty list, while one malformed entry refuses the whole list with the same
// message.
Result<std::vector<plat::FileFilter>> filters_of(const Json& options, std::string_view cmd) {
    std::vector<plat::FileFilter> filters;
    const Json* list = args::optional(options, "filters");
    if (list == nullptr)
        return filters;
    const auto bad = [&] {
        return std::unexpected(args::invalid_args(
            cmd, "filters",
            "expected a list of { name: string, extensions: string[], executable?: boolean }"));
    };
    if (!list->is_array())
        return bad();
    for (const auto& item : *list) {
        if (!item.is_object() || !item.contains("name") || !item["name"].is_string() ||
            !item.contains("extensions") || !item["extensions"].is_array()) {
            return bad();
        }
        plat::FileFilter filter{item["name"].get<std::string>(), {}};
        for (const auto& ext : item["extensions"]) {
            if (!ext.is_string())
                return bad();
            filter.extensions.push_back(ext.get<std::string>());
        }
        // Optional, but when present it must be a boolean; otherwise the filter keeps its default.
        if (const auto executable = item.find("executable"); executable != item.end()) {
            if (!executable->is_boolean())
                return bad();
            filter.executable = executable->get<bool>();
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

// The files the user chose become readable and writable by the page; a path the scope cannot
// take (relative, the root) stays out and the page meets the usual refusal.
void allow_chosen(FsPlugin* fs, const std::vector<std::string>& paths) {
    // Without a file-system plugin there is no scope to extend, and the dialog still answers with
    // the path.
    if (fs == nullptr)
        return;
    for (const auto& path : paths)
        (void)fs->allow_file(path);
}

// Returns a reference into `args`, so the caller must keep those alive. Missing options, or ones
// that are not an object, read as an empty object; that one is static so the reference outlives
// the call.
const Json& options_of(const Json& args) {
    static const Json empty = Json::object();
    const Json* options = args::optional(args, "options");
    return options != nullptr && options->is_object() ? *options : empty;
}

}  // namespace

Result<plat::OpenDialogSpec> open_dialog_spec(const Json& options, std::string_view cmd) {
    plat::OpenDialogSpec spec;
    auto title = optional_text(options, cmd, "title");
    auto path = optional_text(options, cmd, "defaultPath");
    auto directory = optional_flag(options, cmd, "directory");
    auto multiple = optional_flag(options, cmd, "multiple");
    auto filters = filters_of(options, cmd);
    // All five options are parsed first, then the first error in this order is reported: with both
    // a bad title and bad filters, the page hears about the title.
    for (const std::string* error :
         {title ? nullptr : &title.error(), path ? nullptr : &path.error(),
          directory ? nullptr : &directory.error(), multiple ? nullptr : &multiple.error(),
          filters ? nullptr : &filters.error()}) {
        if (error != nullptr)
            return std::unexpected(*error);
    }
    spec.title = *title;
    spec.default_path = *path;
    spec.directory = *directory;
    spec.multiple = *multiple;
    spec.filters = *filters;
    return spec;
}

// Stops at the first bad option, in the order title, defaultPath, filters.
Result<plat::SaveDialogSpec> save_dialog_spec(const Json& options, std::string_view cmd) {
    auto title = optional_text(options, cmd, "title");
    if (!title)
        return std::unexpected(title.error());
    auto path = optional_text(options, cmd, "defaultPath");
    if (!path)
        return std::unexpected(path.error());
    auto filters = filters_of(options, cmd);
    if (!filters)
        return std::unexpected(filters.error());
    return plat::SaveDialogSpec{*title, *path, *filters};
}

Status DialogPlugin::init(App& app) {
    app_ = app;
    platform_ = &app.platform();
    return {};
}

void DialogPlugin::handle(Invocation inv) {
    const Json& options = options_of(inv.args);
    const auto parent = inv.window.native_id();
    // The callback may run after this method has returned, so it shares ownership of the
    // responder. Only the responder is moved out of `inv`; `options` still refers to inv.args and
    // inv.cmd is read below.
    auto responder = std::make_shared<Responder>(std::move(inv.responder));
    auto& dialogs = platform_->dialogs();
    auto* fs = app_.plugin_as<FsPlugin>("fs");
    if (inv.cmd == "dialog:open") {
        auto spec = open_dialog_spec(options, inv.cmd);
        if (!spec) {
            responder->reject(spec.error());
            return;
        }
        // Copied out because the callback cannot refer to `spec`, which ends with this block.
        const bool multiple = spec->multiple;
        const bool directory = spec->directory;
        dialogs.open(*spec, parent,
                     [responder, multiple, directory, fs](Result<std::vector<std::string>> paths) {
                         if (!paths)
                             return responder->reject(paths.error());
                         // An empty list means the dialog was dismissed: that is null, not an
                         // error, and it must be caught before front() is called below.
                         if (paths->empty())
                             return responder->resolve(nullptr);
                         // A chosen folder is returned to the page but does not join the scope.
                         if (!directory)
                             allow_chosen(fs, *paths);
                         // With `multiple` the answer is a list even for a single file:
                         // ["/a/b.txt"] rather than "/a/b.txt".
                         responder->resolve(multiple ? Json(*paths) : Json(paths->front()));
                     });
        return;
    }
    // Anything other than "dialog:open" is treated as a save, which relies on has_command
    // admitting only the two operations.
    auto spec = save_dialog_spec(options, inv.cmd);
    if (!spec) {
        responder->reject(spec.error());
        return;
    }
    dialogs.save(*spec, parent, [responder, fs](Result<std::vector<std::string>> paths) {
        if (!paths)
            return responder->reject(paths.error());
        // On dismissal the list is empty, so this adds nothing and the page gets null.
        allow_chosen(fs, *paths);
        responder->resolve(paths->empty() ? Json(nullptr) : Json(paths->front()));
    });
}

std::unique_ptr<Plugin> make_dialog_plugin() {
    return std::make_unique<DialogPlugin>();
}

}  // namespace fw::plugins
