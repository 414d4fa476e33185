// Native file dialogs: open (files or folders, one or several) and save, with filters.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.hpp"

namespace plat {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; "*" for every file
    // Also every regular file with an execute permission bit: the programs of this desktop, which
    // mostly have no extension to filter by.
    bool executable = false;
};

// Whether an open dialog's filter shows the file at `path`: its name ends with "." and one of the
// extensions, compared without regard to ASCII case ("*" shows every file), or, for an executable
// filter, it is a regular file (links followed) that its owner, group or others may execute.
bool filter_admits(const FileFilter& filter, const std::filesystem::path& path);

struct OpenDialogSpec {
    std::string title;
    std::string default_path;  // a folder, or a file whose folder opens
    bool directory = false;
    bool multiple = false;
    std::vector<FileFilter> filters;
};

struct SaveDialogSpec {
    std::string title;
    std::string default_path;  // a folder, a file name, or a path with a file name
    std::vector<FileFilter> filters;
};

class Dialogs {
  public:
    // The chosen paths; empty when the user cancelled.
    using Done = std::function<void(Result<std::vector<std::string>>)>;

    virtual ~Dialogs() = default;
    // Main thread only. Shows the dialog over `parent` (0: none) without blocking the event loop;
    // `done` runs on the main thread once the user has answered.
    virtual void open(const OpenDialogSpec& spec, WindowId parent, Done done) = 0;
    virtual void save(const SaveDialogSpec& spec, WindowId parent, Done done) = 0;
};

}  // namespace plat
