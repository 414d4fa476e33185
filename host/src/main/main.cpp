// The process entry of the desktop host.
#include <cstring>

#include "framework/thread_names.hpp"
#include "main/run.hpp"
#include "platform/thread_name.hpp"
#include "snip_pin/frame_pool.hpp"

int main(int argc, char** argv) {
    lirn::snip_pin::map_large_buffers_directly();
    plat::set_current_thread_name(fw::thread_names::kMain);
    lirn::main::RunOptions options;
#ifdef LIRN_AUTOMATION
    // Test builds only: the one switch that lets WebDriver drive the host's web views.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0) {
            options.automation = true;
        }
    }
#else
    // The command line is never read.
    (void)argc;
    (void)argv;
#endif
    return lirn::main::run(options);
}
