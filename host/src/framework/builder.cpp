/*
 * Turns the collected plugins and hooks into a running application's state, step by step. The
 * platform is checked first, then a shared runtime takes over the manifest and hooks, the web
 * views are configured, and the plugins are initialised last, against an otherwise prepared
 * application. The set-up hook is only stored here, not called. Building moves the hooks and
 * plugins out of the builder, so it is meant for one build.
 */
#include "framework/builder.hpp"

#include "framework/detail/runtime.hpp"
#include "framework/fmt.hpp"
#include "framework/log.hpp"

namespace fw {

Builder::Builder() = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
    // Plugins add up, whereas a second set-up hook or invoke handler replaces the first.
    plugins_.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
    invoke_ = std::move(handler);
    return *this;
}

Result<App> Builder::build(HostManifest manifest, std::shared_ptr<plat::Platform> platform,
                           BuildOptions options) {
    if (!platform) {
        return std::unexpected(std::string("no platform to build on"));
    }
    if (!platform->loop().is_main_thread()) {
        return std::unexpected(std::string("the application must be built on the main thread"));
    }
    // From here on the manifest and platform are reached through the runtime, as both arguments
    // have been moved from.
    auto rt = std::make_shared<detail::Runtime>(std::move(manifest), std::move(platform), options);
    rt->setup_hook = std::move(setup_);
    rt->invoke_handler = std::move(invoke_);
    rt->install_platform_handlers();

    if (auto r = rt->webviews.set_data_directory(rt->webview_data_dir); !r) {
        return std::unexpected("setting the web views' data folder failed: " + r.error());
    }
    if (const auto& icon = rt->manifest.default_window_icon) {
        // Windows without the icon still work: a warning, not a failed start.
        if (auto r = rt->windows.set_default_icon({icon->width, icon->height, icon->rgba}); !r) {
            log::write(log::Level::Warn, "fw::app", "setting the window icon failed: " + r.error());
        }
    }
    // The handlers below hold the runtime weakly: a strong reference kept by its own web views
    // could keep it alive for good. Once it is gone, page requests get a 500 and automation gets
    // no window.
    std::weak_ptr<detail::Runtime> weak = rt;
    auto scheme = rt->webviews.register_scheme("lirn", [weak](const plat::SchemeRequest& request) {
        if (auto r = weak.lock()) {
            return r->serve(request);
        }
        return plat::SchemeResponse{500, "Internal Server Error", "text/plain", {}, {}};
    });
    if (!scheme) {
        return std::unexpected("registering the page scheme failed: " + scheme.error());
    }
    if (options.automation) {
        auto a = rt->webviews.enable_automation([weak]() -> std::optional<plat::WindowId> {
            // A WebDriver session's first browsing context is the oldest window (main).
            auto r = weak.lock();
            if (!r) {
                return std::nullopt;
            }
            auto all = r->records();
            if (all.empty()) {
                return std::nullopt;
            }
            return all.front()->id;
        });
        if (!a) {
            return std::unexpected("enabling automation failed: " + a.error());
        }
    }
    if (rt->manifest.assets) {
        rt->manifest.assets->prepare();
    }

    App app(rt);
    // Moved before the first init, so the runtime owns the plugins while they set themselves up.
    rt->plugins = std::move(plugins_);
    std::optional<std::string> failure;
    for (auto& p : rt->plugins) {
        Status s;
        try {
            s = p->init(app);
        } catch (const std::exception& e) {
            s = std::unexpected(std::string(e.what()));
        }
        if (!s) {
            failure = fw::fmt("plugin {} failed to initialise: {}", p->name(), s.error());
            // Later plugins are never initialised after a failure.
            break;
        }
    }
    if (failure) {
        app.close();  // the plugins set up so far may hold the application
        return std::unexpected(*failure);
    }
    return app;
}

}  // namespace fw
