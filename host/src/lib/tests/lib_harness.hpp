// The host's start-up surface on the fake platform: a built application with the file-system
// plugin, a configured (not auto-created) main window, private folders, and helpers to step the
// loop until something has happened.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "framework/builder.hpp"
#include "framework/detail/runtime.hpp"
#include "framework/plugins/fs/fs_plugin.hpp"
#include "framework/plugins/notification/notification_plugin.hpp"
#include "framework/window_builder.hpp"
#include "lib/dispatcher.hpp"
#include "platform/fake/fake_platform.hpp"

namespace lirn::lib::testing {

// Each instance owns its folders, its environment map, its platform and its application. The
// application keeps a callback that points back at the harness, so an instance has to stay where
// it was constructed.
class LibHarness {
  public:
    // `async_workers`: the async runtime's worker count (0: the default).
    explicit LibHarness(std::size_t async_workers = 0) {
        // The process id keeps test programs running side by side apart, and the counter does the
        // same for harnesses within one process. A folder left over under the same name is removed
        // first.
        root = std::filesystem::temp_directory_path() /
               ("lirn-lib-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::remove_all(root);
        // Only the home folder is made; the data folder is left for the code under test to create.
        std::filesystem::create_directories(root / "home");
        env["HOME"] = (root / "home").string();
        env["XDG_DATA_HOME"] = (root / "data").string();

        fw::HostManifest manifest;
        manifest.config.identity.product_name = "Lirn";
        manifest.config.identity.identifier = "com.brindel.lirn";
        fw::WindowConfig main;
        main.label = "main";
        // Configured but not built: a test that needs main calls open("main") itself.
        main.create = false;
        main.title = "Lirn 助手";
        main.width = 1120;
        main.height = 720;
        main.min_width = 1080;
        main.min_height = 620;
        manifest.config.app.windows.push_back(main);
        fw::GrantTable::Grants grants;
        // The names tests send through call; each gets the same grant for local pages.
        for (const char* key :
             {"open_logs_dir", "api_startup_status", "api_startup_error",
              "persist_startup_theme_hint", "library_sync_fs_scope", "notebook_adjust_width_by",
              "notebook_hold_close", "focus_main_window", "primary_mouse_down",
              "send_download_watch_notification", "event:listen"}) {
            grants[key].push_back({fw::OriginKind::Local, "*"});
        }
        manifest.grants = fw::GrantTable(std::move(grants), {});
        fw::Builder builder;
        builder.plugin(fw::plugins::make_fs_plugin());
        builder.plugin(fw::plugins::make_notification_plugin());
        builder.invoke_handler(&dispatch_command);
        fw::BuildOptions options;
        options.async_workers = async_workers;
        // Looks in env at the time of the question, so a test can change an entry after
        // construction. Names not in the map count as unset, whatever the process environment
        // holds.
        options.getenv = [this](std::string_view name) -> std::optional<std::string> {
            auto it = env.find(std::string(name));
            return it == env.end() ? std::nullopt : std::optional(it->second);
        };
        auto built = builder.build(std::move(manifest), platform, options);
        // A constructor cannot use the ASSERT macros, so the failure is recorded and app stays
        // empty, which the destructor checks for.
        if (!built) {
            ADD_FAILURE() << built.error();
            return;
        }
        app = *built;
    }

    // The application is closed before its folders go, so it is not still running on files that
    // are being deleted.
    ~LibHarness() {
        if (app)
            app.close();
        std::filesystem::remove_all(root);
    }

    plat::fake::Loop& loop() { return platform->fake_loop(); }
    plat::fake::Windows& windows() { return platform->windows(); }
    plat::fake::WebViews& webviews() { return platform->webviews(); }
    plat::fake::CallLog& calls() { return platform->calls(); }

    fw::WebviewWindow open(const std::string& label) {
        auto window = fw::WebviewWindowBuilder(app, label).build();
        EXPECT_TRUE(window) << (window ? "" : window.error());
        return *window;
    }

    // Steps the loop until `done` holds (bounded: other threads post to it).
    bool step_until(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        // The condition is tested after a step and before the deadline, so even a zero timeout
        // gives one step and one test. Running out of time only returns false; the caller decides
        // whether that is a failure.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            loop().step();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            // Sleeps until a task is posted, but at most 20 ms, so a condition that another thread
            // fulfils without posting is still noticed.
            loop().wait_for_task(std::chrono::milliseconds(20));
        }
    }

    std::size_t count_calls(const std::string& prefix) {
        return calls().starting_with(prefix).size();
    }

    // Builds the message a page would send, with the token from the window's record. Null
    // arguments become an empty object. "no window" and "no reply" are plain text, not JSON, and
    // so differ from any answer of a command.
    std::string call(const std::string& label, const std::string& cmd, fw::Json args = {}) {
        auto rec = app.runtime()->record_by_label(label);
        if (!rec)
            return "no window";
        const fw::Json body = {{"token", rec->token},
                               {"cmd", cmd},
                               {"args", args.is_null() ? fw::Json::object() : args}};
        auto slot = webviews().post_message(rec->id, body.dump());
        step_until([&] { return slot->has_value(); });
        return slot->value_or("no reply");
    }

    // The order of these members counts: they are destroyed from the last to the first, so app
    // goes before the platform it runs on and the map its callback reads.
    std::filesystem::path root;
    std::map<std::string, std::string> env;
    std::shared_ptr<plat::fake::FakePlatform> platform = plat::fake::make_platform();
    fw::App app;

  private:
    // A static inside an inline function is one object for the whole program, so test files that
    // include this header share the count.
    static std::atomic<int>& counter() {
        static std::atomic<int> c{0};
        return c;
    }
};

}  // namespace lirn::lib::testing
