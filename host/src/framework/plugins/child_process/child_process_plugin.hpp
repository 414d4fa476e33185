// The child-process plugin: starts programs that ship beside the executable (the companion back
// end) with piped streams and extra environment variables, and kills them. Host code only; pages
// have no operations here.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "framework/plugin.hpp"
#include "platform/child_processes.hpp"

namespace fw::plugins {

class ChildProcessPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "shell"; }
    Status init(App& app) override;

    // The path of `program` in the folder of the running executable; an error only when that
    // folder cannot be determined.
    Result<std::filesystem::path> sidecar_path(std::string_view program) const;
    // The running executable's path.
    Result<std::filesystem::path> current_executable() const;
    // Starts a program with pipes for its three standard streams; callable from any thread.
    Result<plat::SpawnedChild> spawn(const plat::ChildSpec& spec) const;

  private:
    plat::ChildProcesses* area_ = nullptr;
};

std::unique_ptr<Plugin> make_child_process_plugin();

}  // namespace fw::plugins
