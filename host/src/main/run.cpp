#include "main/run.hpp"

#include <cstdio>

#include "framework/builder.hpp"
#include "framework/log.hpp"
#include "lib/run_events.hpp"
#include "lib/start.hpp"
#include "main/manifest_thread.hpp"
#include "manifest/host_manifest.hpp"
#include "platform/gtk/gtk_platform.hpp"

namespace lirn::main {
namespace {

// A panic of the start-up: one line on standard error, exit code 101.
int panic(const std::string& message) {
    std::fprintf(stderr, "lirn: %s\n", message.c_str());
    std::fflush(stderr);
    return 101;
}

}  // namespace

int run(const RunOptions& options) {
    auto platform = plat::gtk::make_platform(plat::gtk::Options{options.automation});
    if (!platform) {
        return panic("cannot start: " + platform.error());
    }

    fw::Builder builder;
    // The plugins in their order, the set-up hook, the invoke handler.
    lirn::lib::configure_builder(builder);

    // The asset table is prepared here; the rest of the manifest on its own large-stack thread.
    (void)lirn::manifest::embedded_asset_table();
    auto manifest = build_manifest_on_large_stack();
    if (!manifest) {
        if (manifest.error().kind == ManifestFailure::ThreadNotCreated) {
            return panic(manifest.error().text);
        }
        std::fprintf(stderr, "lirn: the generated manifest panicked during creation: %s\n",
                     manifest.error().text.c_str());
        return 101;
    }

    fw::BuildOptions build_options;
    build_options.automation = options.automation;
    auto app = builder.build(std::move(*manifest), *platform, build_options);
    if (!app) {
        return panic("building the application failed: " + app.error());
    }
    auto code = app->run(&lirn::lib::on_run_event);
    if (!code) {
        return panic(code.error());  // "Failed to setup app: {}"
    }
    return *code;
}

}  // namespace lirn::main
