// The global-shortcut plugin: pages register system-wide shortcuts and hear their presses.
//
//   global-shortcut:register { shortcuts: string[] }  → null; a key another program holds is an
//   error global-shortcut:unregister { shortcuts: string[] } → null global-shortcut:is_registered {
//   shortcut }         → boolean event lirn://global-shortcut { shortcut, id, state: "Pressed" |
//   "Released" } to the window that registered the shortcut.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "framework/app.hpp"
#include "framework/plugin.hpp"
#include "platform/global_shortcuts.hpp"

namespace fw::plugins {

inline constexpr std::string_view kGlobalShortcutEvent = "lirn://global-shortcut";

class GlobalShortcutPlugin final : public Plugin {
  public:
    // Gives the keys back and stops hearing the platform.
    ~GlobalShortcutPlugin() override;
    std::string_view name() const override { return "global-shortcut"; }
    Status init(App& app) override;
    bool has_command(std::string_view command) const override;
    void handle(Invocation inv) override;

  private:
    struct Registration {
        plat::Hotkey hotkey;
        std::string text;   // as the page registered it
        std::string label;  // the window that registered it
    };

    Result<Json> register_shortcuts(const Invocation& inv);
    Result<Json> unregister_shortcuts(const Invocation& inv);
    Result<Json> is_registered(const Invocation& inv);
    void on_key(int id, bool pressed);
    std::map<int, Registration>::iterator find(const plat::Hotkey& hotkey);

    App app_;
    plat::GlobalShortcuts* area_ = nullptr;
    std::map<int, Registration> registrations_;
    int next_id_ = 1;
};

// Created with no shortcuts: pages register theirs at run time.
std::unique_ptr<Plugin> make_global_shortcut_plugin();

}  // namespace fw::plugins
