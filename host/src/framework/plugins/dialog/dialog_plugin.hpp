// The dialog plugin: the system's open and save dialogs, without blocking the event loop.
//
//   dialog:open { options: { title?, defaultPath?, directory?, multiple?, filters? } }
//       → the chosen path, a list of them with `multiple`, or null when dismissed
//   dialog:save { options: { title?, defaultPath?, filters? } } → the chosen path or null
//
// A filter is { name, extensions, executable? }; `executable` also shows every file with an
// execute permission bit.
//
// A file the user chooses (not a folder) joins the file-system scope for the rest of the run, so
// the page can read or write what the user picked wherever it lies.
#pragma once

#include <memory>

#include "framework/app.hpp"
#include "framework/plugin.hpp"
#include "platform/dialogs.hpp"

namespace fw::plugins {

// The dialog options of a page call; errors name the offending key.
Result<plat::OpenDialogSpec> open_dialog_spec(const Json& options, std::string_view cmd);
Result<plat::SaveDialogSpec> save_dialog_spec(const Json& options, std::string_view cmd);

class DialogPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "dialog"; }
    Status init(App& app) override;
    bool has_command(std::string_view command) const override {
        return command == "open" || command == "save";
    }
    void handle(Invocation inv) override;

  private:
    App app_;
    plat::Platform* platform_ = nullptr;
};

std::unique_ptr<Plugin> make_dialog_plugin();

}  // namespace fw::plugins
