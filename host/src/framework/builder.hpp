#pragma once
// Building the application: plugins in order, the set-up hook, the invoke handler.
//
//   auto app = fw::Builder()
//                  .plugin(make_single_instance(...))
//                  .setup(app_setup)
//                  .invoke_handler(dispatch_command)
//                  .build(std::move(manifest), platform);
//   auto code = app->run(on_run_event);

#include <functional>
#include <memory>
#include <vector>

#include "framework/app.hpp"
#include "framework/config.hpp"
#include "framework/invoke.hpp"
#include "framework/plugin.hpp"
#include "framework/result.hpp"

namespace fw {

// Runs once on the main thread when the event loop is ready; an error ends the start.
using SetupHook = std::function<Status(App&)>;
// Every host command (a key without a colon) that the calling window's grants admit. Answers
// whether the name is one of the host's commands; when it answers true it has answered the
// invocation or taken its responder (to answer later). false: the framework rejects with
// "Command {} not found".
using InvokeHandler = std::function<bool(Invocation&)>;

struct BuildOptions {
    // Lets a WebDriver session drive the web views (test builds' --automation).
    bool automation = false;
    // Overrides the environment lookup of the path resolver (tests).
    PathResolver::Getenv getenv;
    // Worker threads of the async runtime (0: one per core, 2 to 4).
    std::size_t async_workers = 0;
};

class Builder {
  public:
    Builder();
    Builder& plugin(std::unique_ptr<Plugin> plugin);
    Builder& setup(SetupHook hook);
    Builder& invoke_handler(InvokeHandler handler);

    // Builds the application on the calling thread, which becomes its main thread: registers the
    // page scheme, then initialises the plugins in the order added (the first error fails the
    // build).
    Result<App> build(HostManifest manifest, std::shared_ptr<plat::Platform> platform,
                      BuildOptions options = {});

  private:
    std::vector<std::unique_ptr<Plugin>> plugins_;
    SetupHook setup_;
    InvokeHandler invoke_;
};

}  // namespace fw
