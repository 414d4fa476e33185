/*
 * Takes a page's Base64 picture, decodes it and hands the still-encoded image bytes to the
 * platform clipboard. Each step that fails rejects the call with its own error and ends it; init
 * must have stored the platform first.
 */
#include "framework/plugins/clipboard/clipboard_plugin.hpp"

#include "framework/app.hpp"
#include "framework/invoke_args.hpp"
#include "platform/clipboard.hpp"
#include "platform/platform.hpp"
#include "text/base64.hpp"

namespace fw::plugins {

Status ClipboardPlugin::init(App& app) {
    platform_ = &app.platform();
    return {};
}

void ClipboardPlugin::handle(Invocation inv) {
    auto image = args::string(inv.args, inv.cmd, "image");
    if (!image) {
        inv.responder.reject(image.error());
        return;
    }
    auto bytes = lirn::text::decode_base64_strict(*image);
    if (!bytes) {
        inv.responder.reject(args::invalid_args(inv.cmd, "image", bytes.error()));
        return;
    }
    auto written = platform_->clipboard().write_encoded_image(*bytes);
    if (!written) {
        inv.responder.reject(written.error());
        return;
    }
    // The page gets null as its answer once the write has succeeded.
    inv.responder.resolve(nullptr);
}

std::unique_ptr<Plugin> make_clipboard_plugin() {
    return std::make_unique<ClipboardPlugin>();
}

}  // namespace fw::plugins
