// The file-system plugin: the page operations on files, each admitted only inside the scope
// (see fs_scope.hpp). The scope starts from the manifest's entries and grows at run time through
// allow_directory (the library folder the front end names) and allow_file (a file the user chose
// in the open or save dialog).
//
// Paths are absolute; a path outside the scope is refused with "forbidden path: {path}". Bytes
// travel as standard Base64.
#pragma once

#include <filesystem>
#include <memory>

#include "framework/app.hpp"
#include "framework/plugin.hpp"
#include "framework/plugins/fs/fs_scope.hpp"

namespace fw::plugins {

class FsPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "fs"; }
    Status init(App& app) override;
    bool has_command(std::string_view command) const override;
    void handle(Invocation inv) override;

    // Allows `folder` and, with `recursive`, everything below it for the rest of this run.
    Status allow_directory(const std::filesystem::path& folder, bool recursive);
    // Allows one file the user chose in a system dialog for the rest of this run.
    Status allow_file(const std::filesystem::path& file) { return scope_.allow_file(file); }
    const fs_scope::Scope& scope() const { return scope_; }

  private:
    App app_;
    fs_scope::Scope scope_;
};

std::unique_ptr<Plugin> make_fs_plugin();

}  // namespace fw::plugins
