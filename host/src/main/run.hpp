#pragma once
// Building and running the application: plugins, hooks, the compiled-in manifest, the event loop.

namespace lirn::main {

struct RunOptions {
    // Test builds only: let a WebDriver session drive the web views (--automation).
    bool automation = false;
};

// Answers the process's exit code.
int run(const RunOptions& options);

}  // namespace lirn::main
