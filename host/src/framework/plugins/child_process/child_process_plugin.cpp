/*
 * Gives host code a thin route to the platform's child-process area, adding only the lookup of
 * programs beside the executable. init stores the area's pointer, which the other methods
 * dereference unchecked, so it must run first.
 */
#include "framework/plugins/child_process/child_process_plugin.hpp"

#include "framework/app.hpp"
#include "platform/platform.hpp"

namespace fw::plugins {

Status ChildProcessPlugin::init(App& app) {
    area_ = &app.platform().child_processes();
    return {};
}

Result<std::filesystem::path> ChildProcessPlugin::current_executable() const {
    return area_->current_executable();
}

Result<std::filesystem::path> ChildProcessPlugin::sidecar_path(std::string_view program) const {
    auto exe = area_->current_executable();
    if (!exe)
        return std::unexpected(exe.error());
    if (!exe->has_parent_path())
        return std::unexpected("the executable's folder is unknown");
    // Only joins the names; whether the program exists is not checked here.
    return exe->parent_path() / program;
}

Result<plat::SpawnedChild> ChildProcessPlugin::spawn(const plat::ChildSpec& spec) const {
    return area_->spawn(spec);
}

std::unique_ptr<Plugin> make_child_process_plugin() {
    return std::make_unique<ChildProcessPlugin>();
}

}  // namespace fw::plugins
