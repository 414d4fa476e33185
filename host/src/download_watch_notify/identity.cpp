/*
 * Builds what a notification server needs to show the program's name and icon: a desktop entry
 * named after the application identifier, and an icon copy it points to. ensure_toast_identity
 * drives the work: it checks the identifier, fills a DesktopEntry from the configuration, the
 * running executable and toast_icon_path, then renders it and writes it to disk. A missing
 * executable or icon only leaves out its line, while a bad identifier, an unresolved data folder
 * or a failed write is returned as an error. Files reach their final name by a rename from a
 * temporary beside them.
 */
#include "download_watch_notify/identity.hpp"

#include <unistd.h>

#include <fstream>
#include <system_error>

#include "api_process/logs_dir.hpp"
#include "download_watch_notify/constants.hpp"
#include "framework/log.hpp"
#include "platform/child_processes.hpp"
#include "platform/platform.hpp"

namespace lirn::download_watch_notify {
namespace {

namespace fs = std::filesystem;

// The desktop entry format's escapes for a string value.
std::string escape_value(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case ' ':
                // Readers ignore blanks around the equals sign, so a first space would be lost
                // unless escaped; later spaces stay plain. " Lirn" becomes "\sLirn".
                out += i == 0 ? "\\s" : " ";
                break;
            default:
                // Other control characters have no escape; they are left out.
                if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
                    out += c;
        }
    }
    return out;
}

// One argument of the Exec key: in double quotes, with the characters the format reserves
// inside them escaped, and "%" doubled so it is no field code.
std::string quote_exec_argument(std::string_view argument) {
    std::string out = "\"";
    for (const char c : argument) {
        // This is the inner of two escaping layers: "$" leaves here as "\$", and escape_value in
        // desktop_entry_text then doubles the backslash to "\\$". A reader undoes them in the
        // reverse order.
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        if (c == '%')
            out += '%';
        out += c;
    }
    out += '"';
    return out;
}

// The error_code overload keeps a missing or unreadable path from throwing; it simply counts as no
// regular file.
bool regular_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// Copies through a temporary name and a rename: a copy cut short never sits at `target`.
bool copy_atomically(const fs::path& source, const fs::path& target) {
    std::error_code error;
    fs::path temporary = target;
    // The process id keeps two processes that copy at the same moment off each other's temporary,
    // and staying in the target's folder lets the rename work within one file system.
    temporary += ".tmp-" + std::to_string(::getpid());
    if (!fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error)) {
        fs::remove(temporary, error);
        return false;
    }
    fs::rename(temporary, target, error);
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

// Drops the reason for a failure, as toast_icon_path only needs to know whether there is a folder
// to search beside the program.
std::optional<fs::path> executable(const fw::App& app) {
    auto exe = app.platform().child_processes().current_executable();
    if (!exe)
        return std::nullopt;
    return *exe;
}

}  // namespace

std::string desktop_entry_text(const DesktopEntry& entry) {
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
    text += "Name=" + escape_value(entry.name) + "\n";
    // The order matters: quoting first, then value escaping over the result, including the
    // backslashes that quoting added.
    if (entry.exec)
        text += "Exec=" + escape_value(quote_exec_argument(entry.exec->string())) + "\n";
    if (entry.icon)
        text += "Icon=" + escape_value(entry.icon->string()) + "\n";
    text += "Terminal=false\nCategories=Utility;\n";
    return text;
}

fw::Status write_file_atomically(const fs::path& file, std::string_view text) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error)
        return std::unexpected(error.message() + ": " + file.parent_path().string());
    fs::path temporary = file;
    temporary += ".tmp-" + std::to_string(::getpid());
    {
        // The inner block closes the stream before the rename, so the file gets its final name
        // only after its handle is released.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Forces the buffered bytes out now, so that a full disk shows in the stream state below
        // instead of going unnoticed in the destructor after the check.
        out.flush();
        // One check covers opening, writing and flushing: a failed open sets the state too, and
        // the writes after it do nothing.
        if (!out) {
            fs::remove(temporary, error);
            return std::unexpected("cannot write " + temporary.string());
        }
    }
    fs::rename(temporary, file, error);
    if (error) {
        // Taken before the cleanup, because fs::remove resets `error` and the cause of the failed
        // rename would be lost.
        const std::string message = error.message();
        fs::remove(temporary, error);
        return std::unexpected(message + ": " + file.string());
    }
    return {};
}

std::optional<fs::path> toast_icon_path(const fw::App& app) {
    // The logs folder by the application's environment (the host's own in the running program).
    const fs::path logs =
        api_process::app_logs_dir([&](std::string_view name) { return app.path().env(name); });
    const fs::path maker = logs.parent_path();
    if (maker.empty())
        return std::nullopt;
    const fs::path target = maker / kToastIconName;
    // Candidates in order of preference. For a program at /opt/x/lirn the later two are
    // /opt/x/icons/128x128.png and /opt/x/icon.png.
    std::vector<fs::path> sources{fs::path(LIRN_HOST_ICONS_DIR) / "128x128.png"};
    if (auto exe = executable(app); exe && exe->has_parent_path()) {
        sources.push_back(exe->parent_path() / "icons" / "128x128.png");
        sources.push_back(exe->parent_path() / "icon.png");
    }
    for (const auto& source : sources) {
        if (!regular_file(source))
            continue;
        // A copy already in place is returned untouched, so a changed source does not replace it.
        // This is reached only once a source was found.
        if (regular_file(target))
            return target;
        std::error_code error;
        // The result is not looked at: if the folder cannot be made, the copy below fails and the
        // loop goes on to the next source.
        fs::create_directories(maker, error);
        if (copy_atomically(source, target))
            return target;
    }
    return std::nullopt;
}

fw::Status ensure_toast_identity(const fw::App& app) {
    const auto& identity = app.config().identity;
    const std::string id = identity.identifier;
    // The identifier becomes a file name, so a slash, which would point into another folder, and a
    // leading dot, which covers "." and "..", are refused before anything is written.
    if (id.empty() || id.find('/') != std::string::npos || id.starts_with('.'))
        return std::unexpected("invalid application identifier: " + id);
    DesktopEntry entry;
    entry.name = identity.product_name.empty() ? "Lirn" : identity.product_name;
    entry.exec = executable(app);
    if (!entry.exec) {
        fw::log::warn(kLogTarget, "download-watch start menu shortcut failed: {}",
                      app.platform().child_processes().current_executable().error());
    }
    entry.icon = toast_icon_path(app);
    auto data = app.path().resolve(fw::BaseDirectory::Data);
    if (!data)
        return std::unexpected(data.error());
    // With the identifier "com.brindel.lirn" this is applications/com.brindel.lirn.desktop in the
    // data folder; the write creates the applications folder when it is missing.
    const fs::path file = *data / "applications" / (id + ".desktop");
    if (auto written = write_file_atomically(file, desktop_entry_text(entry)); !written)
        return written;
    fw::log::info(kLogTarget, "download-watch start menu shortcut ready lnk={} aumid={}",
                  file.string(), id);
    return {};
}

}  // namespace lirn::download_watch_notify
