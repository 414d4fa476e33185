// The clipboard plugin: pages put a picture on the clipboard.
//
//   clipboard:write_image { image: base64 of a PNG (or JPEG) file } → null
//
// Host code writes decoded pictures through the platform's Clipboard area directly.
#pragma once

#include <memory>

#include "framework/plugin.hpp"

namespace fw::plugins {

class ClipboardPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "clipboard"; }
    Status init(App& app) override;
    bool has_command(std::string_view command) const override { return command == "write_image"; }
    void handle(Invocation inv) override;

  private:
    plat::Platform* platform_ = nullptr;
};

std::unique_ptr<Plugin> make_clipboard_plugin();

}  // namespace fw::plugins
