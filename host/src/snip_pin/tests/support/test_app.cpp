/*
 * Runs an application on the fake platform for tests, with one window named main whose page
 * listens for chosen events. Nothing runs the loop in the background, so the helpers step it
 * themselves before they look at results. Events reach the test through the calls recorded on the
 * page, and seen_calls_ marks how far these have been read.
 */
#include "test_app.hpp"

#include <stdexcept>

#include "framework/builder.hpp"
#include "framework/detail/runtime.hpp"
#include "framework/window_builder.hpp"

namespace lirn::snip_pin::testing {

TestApp::TestApp(const std::vector<std::string>& events) {
    platform = plat::fake::make_platform();
    fw::HostManifest manifest;
    // Only event:listen is granted, and only to local pages, which is all the constructor's own
    // calls need.
    manifest.grants =
        fw::GrantTable({{"event:listen", {fw::GrantEntry{fw::OriginKind::Local, "*"}}}}, {});
    auto built = fw::Builder().build(std::move(manifest), platform);
    if (!built)
        throw std::runtime_error(built.error());
    app = *built;
    auto window = fw::WebviewWindowBuilder(app, "main").build();
    if (!window)
        throw std::runtime_error(window.error());
    main_ = window->native_id();
    loop().step();

    auto& webviews = platform->webviews();
    const auto record = app.runtime()->record_by_label("main");
    if (!record) {
        throw std::runtime_error("no window record for main");
    }
    for (const auto& event : events) {
        const nlohmann::json call{
            {"token", record->token}, {"cmd", "event:listen"}, {"args", {{"event", event}}}};
        // The reply is read only after the loop step that follows, since the call may be answered
        // there. The token from the window's record identifies the page.
        auto reply = webviews.post_message(main_, call.dump());
        loop().step();
        if (!reply->has_value() || reply->value().find("\"ok\":true") == std::string::npos) {
            throw std::runtime_error("listening failed: " + reply->value_or("no reply"));
        }
    }
}

plat::fake::Popups& TestApp::popups() {
    return platform->popups();
}
plat::fake::Input& TestApp::input() {
    return platform->input();
}
plat::fake::Monitors& TestApp::monitors() {
    return platform->monitors();
}

// Hands out each event once: reading starts at seen_calls_ and then moves it to the end. Only
// arguments named json are parsed, each holding a list of events.
std::vector<ReceivedEvent> TestApp::received() {
    loop().step();
    auto& webviews = platform->webviews();
    std::vector<ReceivedEvent> out;
    const auto& calls = webviews.page(main_)->calls;
    for (std::size_t i = seen_calls_; i < calls.size(); ++i) {
        const auto& call = calls[i];
        for (const auto& [name, value] : call.args) {
            if (name != "json")
                continue;
            for (const auto& e : nlohmann::json::parse(value)) {
                out.push_back({e.at("event").get<std::string>(), e.at("payload")});
            }
        }
    }
    seen_calls_ = calls.size();
    return out;
}

// Skips all events so far, so that a test sees only what it causes itself.
void TestApp::mark() {
    loop().step();
    seen_calls_ = platform->webviews().page(main_)->calls.size();
}

// The command runs on another thread while this one keeps stepping the loop, so a command that
// waits for loop work does not block forever.
fw::Result<fw::Json> run_on_worker(TestApp& t,
                                   const std::function<fw::Result<fw::Json>()>& command) {
    std::optional<fw::Result<fw::Json>> result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = command();
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        t.loop().wait_for_task(std::chrono::milliseconds(10));
        t.loop().step();
    }
    // A command that never finished: stopping the loop drops its work, which wakes it.
    if (!done)
        t.loop().quit(1);
    worker.join();
    // Reading result is sound only after join, when the worker has finished writing it.
    return std::move(*result);
}

// Built on first use and shared by later callers, along with its unread events. Call mark() before
// an action to leave earlier ones out.
TestApp& shared_test_app() {
    static TestApp app({"snip-pin-action", "snip-overlay-native-result"});
    return app;
}

// Reads through received(), so events with other names are used up too and a later call will not
// find them.
std::vector<nlohmann::json> TestApp::payloads(std::string_view event) {
    std::vector<nlohmann::json> out;
    for (auto& e : received()) {
        if (e.event == event)
            out.push_back(std::move(e.payload));
    }
    return out;
}

}  // namespace lirn::snip_pin::testing
