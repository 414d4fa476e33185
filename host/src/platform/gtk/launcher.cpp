// Handing URIs to the desktop through xdg-open, started with an argument vector (no shell).
#include "platform/launcher.hpp"

#include "platform/gtk/gtk_backend.hpp"

namespace plat::gtk {

class Launcher final : public plat::Launcher {
  public:
    explicit Launcher(Platform&) {}

    Status open_uri(const std::string& uri) override {
        if (uri.empty() || uri.front() == '-') {
            return std::unexpected(std::string("not a URI: ") +
                                   uri);  // never an option of the opener
        }
        gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(uri.c_str()), nullptr};
        GError* error = nullptr;
        // Without DO_NOT_REAP_CHILD GLib starts it detached and reaps it itself.
        const gboolean ok = g_spawn_async(
            nullptr, argv, nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                     G_SPAWN_STDERR_TO_DEV_NULL),
            nullptr, nullptr, nullptr, &error);
        if (!ok) {
            std::string text = error != nullptr ? error->message : "xdg-open could not be started";
            if (error != nullptr) {
                g_error_free(error);
            }
            return std::unexpected(text);
        }
        return {};
    }
};

std::unique_ptr<plat::Launcher> make_launcher(Platform& platform) {
    return std::make_unique<Launcher>(platform);
}

}  // namespace plat::gtk
