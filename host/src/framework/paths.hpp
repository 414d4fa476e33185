#pragma once
// Where things live: the user's and the application's folders (XDG on this platform), and the
// page-side path helpers (POSIX rules, like Node's path module).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"

namespace fw {

enum class BaseDirectory {
    Audio = 1,
    Cache,
    Config,
    Data,
    LocalData,
    Document,
    Download,
    Picture,
    Public,
    Video,
    Resource,
    Temp,
    AppConfig,
    AppData,
    AppLocalData,
    AppCache,
    AppLog,
    Desktop,
    Executable,
    Font,
    Home,
    Runtime,
    Template,
};

// "Document", "AppLocalData", … or the enum's number (1 = Audio … 23 = Template).
std::optional<BaseDirectory> parse_base_directory(const Json& value);

class PathResolver {
  public:
    using Getenv = std::function<std::optional<std::string>(std::string_view)>;

    // `getenv` defaults to the process environment.
    explicit PathResolver(std::string identifier, Getenv getenv = {});

    Result<std::filesystem::path> resolve(BaseDirectory dir) const;

    Result<std::filesystem::path> home_dir() const { return resolve(BaseDirectory::Home); }
    Result<std::filesystem::path> document_dir() const { return resolve(BaseDirectory::Document); }
    // $XDG_DATA_HOME (or ~/.local/share).
    Result<std::filesystem::path> local_data_dir() const {
        return resolve(BaseDirectory::LocalData);
    }
    // The local data folder followed by the application identifier.
    Result<std::filesystem::path> app_local_data_dir() const {
        return resolve(BaseDirectory::AppLocalData);
    }

    const std::string& identifier() const { return identifier_; }

    // An environment variable as the application sees it (tests give the application its own).
    std::optional<std::string> env(std::string_view name) const;

  private:
    // A folder of ~/.config/user-dirs.dirs ("DOCUMENTS" → XDG_DOCUMENTS_DIR), else ~/<fallback>.
    Result<std::filesystem::path> user_dir(std::string_view key, std::string_view fallback) const;

    std::string identifier_;
    Getenv getenv_;
};

// The value of `XDG_<key>_DIR` in the text of a user-dirs.dirs file, with "$HOME" expanded.
std::optional<std::string> parse_user_dirs(std::string_view text, std::string_view key,
                                           std::string_view home);

namespace paths {
std::string normalize(std::string_view path);
std::string join(const std::vector<std::string>& parts);
// Resolves right to left until an absolute path is formed, then against `cwd`.
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd);
std::string dirname(std::string_view path);
std::string basename(std::string_view path, std::string_view ext = {});
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);
}  // namespace paths

}  // namespace fw
