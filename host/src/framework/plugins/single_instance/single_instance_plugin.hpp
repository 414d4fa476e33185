// The single-instance plugin. Added first, it decides while the application is built: a start
// that finds the program already running hands its arguments and working folder to that instance
// and ends with exit code 0 before any other plugin or the set-up runs; the running instance gets
// them in `on_second_start` on its main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/plugin.hpp"

namespace fw::plugins {

class SingleInstancePlugin final : public Plugin {
  public:
    using OnSecondStart =
        std::function<void(App& app, std::vector<std::string> args, std::string cwd)>;
    // How a handed-over start ends (tests replace the process exit).
    using Exit = std::function<void(int code)>;

    SingleInstancePlugin(OnSecondStart on_second_start, std::vector<std::string> args, Exit exit);

    std::string_view name() const override { return "single-instance"; }
    Status init(App& app) override;

  private:
    // What a later start reaches; shared with the platform's handler, which holds it weakly so
    // that a start arriving after the plugin is gone reaches nothing.
    struct Target {
        OnSecondStart on_second_start;
        App app;
    };
    std::shared_ptr<Target> target_;
    std::vector<std::string> args_;
    Exit exit_;
};

// `args` defaults to this process's command line.
std::unique_ptr<Plugin> make_single_instance_plugin(
    SingleInstancePlugin::OnSecondStart on_second_start,
    std::optional<std::vector<std::string>> args = std::nullopt,
    SingleInstancePlugin::Exit exit = nullptr);

}  // namespace fw::plugins
