/*
 * Claims the application's identifier during init() and lets that result decide whether this start
 * goes on. The instance that gets the claim leaves a handler with the platform for later starts;
 * one that doesn't has its arguments and folder handed over and exits.
 */
#include "framework/plugins/single_instance/single_instance_plugin.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/platform.hpp"
#include "platform/single_instance.hpp"

namespace fw::plugins {
namespace {

// The kernel separates arguments with NUL bytes: "app\0-v\0" gives {"app", "-v"}. Empty arguments
// are kept, and an unreadable file gives an empty list.
std::vector<std::string> own_command_line() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('\0', start);
        if (end == std::string::npos)
            end = raw.size();
        args.push_back(raw.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

}  // namespace

SingleInstancePlugin::SingleInstancePlugin(OnSecondStart on_second_start,
                                           std::vector<std::string> args, Exit exit)
    : target_(std::make_shared<Target>(Target{std::move(on_second_start), App()})),
      args_(std::move(args)),
      exit_(std::move(exit)) {}

Status SingleInstancePlugin::init(App& app) {
    // Set before the claim, so that the handler finds a usable app from its first call.
    target_->app = app;
    std::error_code ec;
    // With an error code an unreadable working folder gives an empty path instead of an exception.
    const std::string cwd = std::filesystem::current_path(ec).string();
    auto primary = app.platform().single_instance().claim(
        app.config().identity.identifier, args_, cwd,
        [weak = std::weak_ptr<Target>(target_)](std::vector<std::string> args, std::string folder) {
            auto target = weak.lock();
            if (target && target->on_second_start) {
                target->on_second_start(target->app, std::move(args), std::move(folder));
            }
        });
    if (!primary) {
        return std::unexpected("single instance: " + primary.error());
    }
    if (!*primary) {
        // Handed over: this start ends here.
        std::fflush(nullptr);
        // A replaced exit_ may return, so the error below still stops the start.
        exit_(0);
        return std::unexpected("handed over to the running instance");
    }
    return {};
}

std::unique_ptr<Plugin> make_single_instance_plugin(
    SingleInstancePlugin::OnSecondStart on_second_start,
    std::optional<std::vector<std::string>> args, SingleInstancePlugin::Exit exit) {
    if (!exit)
        exit = [](int code) { std::exit(code); };
    return std::make_unique<SingleInstancePlugin>(
        std::move(on_second_start), args ? std::move(*args) : own_command_line(), std::move(exit));
}

}  // namespace fw::plugins
