#pragma once
// A real application on the fake platform, with one web-view window "main" whose page listens
// for the snip events through the bridge, so that tests see exactly what pages receive.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.hpp"
#include "platform/fake/fake_platform.hpp"

namespace lirn::snip_pin::testing {

struct ReceivedEvent {
    std::string event;
    nlohmann::json payload;
};

class TestApp {
  public:
    // Listens for every name in `events` from the page of "main".
    explicit TestApp(const std::vector<std::string>& events);

    fw::App app;
    std::shared_ptr<plat::fake::FakePlatform> platform;
    plat::fake::Loop& loop() { return platform->fake_loop(); }
    plat::fake::Popups& popups();
    plat::fake::Input& input();
    plat::fake::Monitors& monitors();

    // Every event delivered to the page since the last call or mark(), in order (runs queued work
    // first).
    std::vector<ReceivedEvent> received();
    void mark();
    // Those with the given name.
    std::vector<nlohmann::json> payloads(std::string_view event);

  private:
    plat::WindowId main_ = 0;
    std::size_t seen_calls_ = 0;
};

// Runs a blocking command on a worker thread, as the async runtime does, while the test's thread
// runs the main loop; answers the command's result (waits at most 10 s).
fw::Result<fw::Json> run_on_worker(TestApp& t,
                                   const std::function<fw::Result<fw::Json>()>& command);

// One application per test process: the snip modules keep the first application handle they are
// given for the life of the process, as the host does. Listens for both snip events.
TestApp& shared_test_app();

}  // namespace lirn::snip_pin::testing
