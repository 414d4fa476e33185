#include "framework/plugins/fs/fs_plugin.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>

#include "framework/invoke_args.hpp"
#include "text/base64.hpp"

namespace fw::plugins {
namespace {

std::string os_error(int error = errno) {
    return std::strerror(error);
}

struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

// An open file a page holds by resource id.
struct OpenFile : Resource {
    explicit OpenFile(int f) : fd(f) {}
    ~OpenFile() override { ::close(fd); }
    int fd;
};

// A text file read one line per call.
struct LineReader : Resource {
    explicit LineReader(int f) : fd(f) {}
    ~LineReader() override { ::close(fd); }
    int fd;
    std::string buffer;
    bool eof = false;
};

Status write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(os_error());
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

Result<std::vector<std::uint8_t>> read_all(int fd) {
    std::vector<std::uint8_t> out;
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(os_error());
        if (n == 0)
            return out;
        out.insert(out.end(), chunk, chunk + n);
    }
}

Json file_info(const struct stat& st, bool is_symlink) {
    const std::int64_t mtime =
        std::int64_t(st.st_mtim.tv_sec) * 1000 + std::int64_t(st.st_mtim.tv_nsec / 1000000);
    return {{"isFile", S_ISREG(st.st_mode)},
            {"isDirectory", S_ISDIR(st.st_mode)},
            {"isSymlink", is_symlink},
            {"size", static_cast<std::uint64_t>(st.st_size)},
            {"mtime", mtime}};
}

// Replaces the file whole: the bytes go to a temporary file beside it, which then takes its
// place, so a failure never leaves half a file behind.
Status replace_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                    bool create) {
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (!exists && !create)
        return std::unexpected(os_error(ENOENT));
    if (exists && !S_ISREG(existing.st_mode))
        return std::unexpected(os_error(EISDIR));
    static std::atomic<unsigned> counter{0};
    const auto temporary =
        path.parent_path() / ("." + path.filename().string() + ".lirn-" +
                              std::to_string(::getpid()) + "-" + std::to_string(counter++));
    Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                 exists ? (existing.st_mode & 07777) : 0644));
    if (fd.fd < 0)
        return std::unexpected(os_error());
    auto written = write_all(fd.fd, bytes.data(), bytes.size());
    if (written && ::fsync(fd.fd) != 0)
        written = std::unexpected(os_error());
    if (!written) {
        ::unlink(temporary.c_str());
        return written;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const auto error = os_error();
        ::unlink(temporary.c_str());
        return std::unexpected(error);
    }
    return {};
}

Status append_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                   bool create) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0), 0644));
    if (fd.fd < 0)
        return std::unexpected(os_error());
    return write_all(fd.fd, bytes.data(), bytes.size());
}

// The handler of one operation: the plugin, the scope, the arguments.
class Ops {
  public:
    Ops(App& app, const fs_scope::Scope& scope, const Invocation& inv)
        : app_(app), scope_(scope), inv_(inv) {}

    Result<Json> run(std::string_view op) {
        static const std::map<std::string_view, Result<Json> (Ops::*)()> table = {
            {"write_file", &Ops::write_file},
            {"write_text_file", &Ops::write_text_file},
            {"read_file", &Ops::read_file},
            {"read_text_file", &Ops::read_text_file},
            {"exists", &Ops::exists},
            {"stat", &Ops::stat},
            {"lstat", &Ops::lstat},
            {"read_dir", &Ops::read_dir},
            {"mkdir", &Ops::mkdir},
            {"remove", &Ops::remove},
            {"rename", &Ops::rename},
            {"copy_file", &Ops::copy_file},
            {"truncate", &Ops::truncate},
            {"create", &Ops::create},
            {"open", &Ops::open},
            {"read", &Ops::read},
            {"write", &Ops::write},
            {"seek", &Ops::seek},
            {"fstat", &Ops::fstat},
            {"ftruncate", &Ops::ftruncate},
            {"read_text_file_lines", &Ops::read_text_file_lines},
            {"read_text_file_lines_next", &Ops::read_text_file_lines_next},
        };
        auto it = table.find(op);
        if (it == table.end())
            return std::unexpected("not supported");
        return (this->*(it->second))();
    }

    static bool known(std::string_view op) {
        static const std::string_view ops[] = {"write_file",
                                               "write_text_file",
                                               "read_file",
                                               "read_text_file",
                                               "exists",
                                               "stat",
                                               "lstat",
                                               "read_dir",
                                               "mkdir",
                                               "remove",
                                               "rename",
                                               "copy_file",
                                               "truncate",
                                               "create",
                                               "open",
                                               "read",
                                               "write",
                                               "seek",
                                               "fstat",
                                               "ftruncate",
                                               "read_text_file_lines",
                                               "read_text_file_lines_next"};
        for (auto o : ops) {
            if (o == op)
                return true;
        }
        return false;
    }

  private:
    Result<std::filesystem::path> path(std::string_view key = "path", bool follow_last = true) {
        auto text = args::string(inv_.args, inv_.cmd, key);
        if (!text)
            return std::unexpected(text.error());
        return scope_.check(*text, follow_last);
    }

    Result<bool> option(std::string_view key, bool fallback) {
        const Json* options = args::optional(inv_.args, "options");
        if (options == nullptr)
            return fallback;
        if (!options->is_object()) {
            return std::unexpected(
                args::invalid_args(inv_.cmd, "options", args::type_message(*options, "an object")));
        }
        auto value = args::optional_boolean(*options, inv_.cmd, key);
        if (!value)
            return std::unexpected(value.error());
        return value->value_or(fallback);
    }

    template <class T>
    Result<std::shared_ptr<T>> resource() {
        auto rid = args::u32(inv_.args, inv_.cmd, "rid");
        if (!rid)
            return std::unexpected(rid.error());
        auto found = app_.resources().get<T>(*rid);
        if (!found)
            return std::unexpected("resource id " + std::to_string(*rid) + " is invalid");
        return found;
    }

    Result<Json> write_bytes(const std::vector<std::uint8_t>& bytes) {
        auto target = path();
        if (!target)
            return std::unexpected(target.error());
        auto append = option("append", false);
        if (!append)
            return std::unexpected(append.error());
        auto create = option("create", true);
        if (!create)
            return std::unexpected(create.error());
        auto done =
            *append ? append_file(*target, bytes, *create) : replace_file(*target, bytes, *create);
        if (!done)
            return std::unexpected(done.error());
        return Json(nullptr);
    }

    Result<Json> write_file() {
        auto data = args::string(inv_.args, inv_.cmd, "data");
        if (!data)
            return std::unexpected(data.error());
        auto bytes = lirn::text::decode_base64_strict(*data);
        if (!bytes)
            return std::unexpected(args::invalid_args(inv_.cmd, "data", bytes.error()));
        return write_bytes(*bytes);
    }

    Result<Json> write_text_file() {
        auto data = args::string(inv_.args, inv_.cmd, "data");
        if (!data)
            return std::unexpected(data.error());
        return write_bytes(std::vector<std::uint8_t>(data->begin(), data->end()));
    }

    Result<std::vector<std::uint8_t>> read_path() {
        auto source = path();
        if (!source)
            return std::unexpected(source.error());
        Fd fd(::open(source->c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.fd < 0)
            return std::unexpected(os_error());
        return read_all(fd.fd);
    }

    Result<Json> read_file() {
        auto bytes = read_path();
        if (!bytes)
            return std::unexpected(bytes.error());
        return Json(lirn::text::encode_base64(*bytes));
    }

    Result<Json> read_text_file() {
        auto bytes = read_path();
        if (!bytes)
            return std::unexpected(bytes.error());
        return Json(std::string(bytes->begin(), bytes->end()));
    }

    Result<Json> exists() {
        auto target = path();
        if (!target)
            return std::unexpected(target.error());
        struct stat st {};
        return Json(::stat(target->c_str(), &st) == 0);
    }

    Result<Json> stat_path(bool follow) {
        auto target = path("path", follow);
        if (!target)
            return std::unexpected(target.error());
        struct stat st {};
        if ((follow ? ::stat(target->c_str(), &st) : ::lstat(target->c_str(), &st)) != 0) {
            return std::unexpected(os_error());
        }
        return file_info(st, !follow && S_ISLNK(st.st_mode));
    }
    Result<Json> stat() { return stat_path(true); }
    Result<Json> lstat() { return stat_path(false); }

    Result<Json> read_dir() {
        auto folder = path();
        if (!folder)
            return std::unexpected(folder.error());
        std::error_code ec;
        Json entries = Json::array();
        for (const auto& entry : std::filesystem::directory_iterator(*folder, ec)) {
            std::error_code e;
            const bool link = entry.is_symlink(e);
            entries.push_back({{"name", entry.path().filename().string()},
                               {"isFile", entry.is_regular_file(e)},
                               {"isDirectory", entry.is_directory(e)},
                               {"isSymlink", link}});
        }
        if (ec)
            return std::unexpected(ec.message());
        return entries;
    }

    Result<Json> mkdir() {
        auto folder = path();
        if (!folder)
            return std::unexpected(folder.error());
        auto recursive = option("recursive", false);
        if (!recursive)
            return std::unexpected(recursive.error());
        std::error_code ec;
        if (*recursive) {
            std::filesystem::create_directories(*folder, ec);
        } else if (!std::filesystem::create_directory(*folder, ec) && !ec) {
            return std::unexpected(os_error(EEXIST));
        }
        if (ec)
            return std::unexpected(ec.message());
        return Json(nullptr);
    }

    Result<Json> remove() {
        auto target = path("path", false);
        if (!target)
            return std::unexpected(target.error());
        auto recursive = option("recursive", false);
        if (!recursive)
            return std::unexpected(recursive.error());
        std::error_code ec;
        if (*recursive) {
            if (std::filesystem::remove_all(*target, ec) == 0 && !ec) {
                return std::unexpected(os_error(ENOENT));
            }
        } else if (!std::filesystem::remove(*target, ec) && !ec) {
            return std::unexpected(os_error(ENOENT));
        }
        if (ec)
            return std::unexpected(ec.message());
        return Json(nullptr);
    }

    Result<Json> rename() {
        auto from = path("oldPath", false);
        if (!from)
            return std::unexpected(from.error());
        auto to = path("newPath", false);
        if (!to)
            return std::unexpected(to.error());
        if (::rename(from->c_str(), to->c_str()) != 0)
            return std::unexpected(os_error());
        return Json(nullptr);
    }

    Result<Json> copy_file() {
        auto from = path("fromPath");
        if (!from)
            return std::unexpected(from.error());
        auto to = path("toPath");
        if (!to)
            return std::unexpected(to.error());
        std::error_code ec;
        std::filesystem::copy_file(*from, *to, std::filesystem::copy_options::overwrite_existing,
                                   ec);
        if (ec)
            return std::unexpected(ec.message());
        return Json(nullptr);
    }

    Result<Json> truncate() {
        auto target = path();
        if (!target)
            return std::unexpected(target.error());
        std::uint64_t length = 0;
        if (args::optional(inv_.args, "len") != nullptr) {
            auto len = args::u64(inv_.args, inv_.cmd, "len");
            if (!len)
                return std::unexpected(len.error());
            length = *len;
        }
        if (::truncate(target->c_str(), static_cast<off_t>(length)) != 0) {
            return std::unexpected(os_error());
        }
        return Json(nullptr);
    }

    Result<Json> open_with(int flags) {
        auto target = path();
        if (!target)
            return std::unexpected(target.error());
        const int fd = ::open(target->c_str(), flags | O_CLOEXEC, 0644);
        if (fd < 0)
            return std::unexpected(os_error());
        return Json(app_.resources().add(std::make_shared<OpenFile>(fd)));
    }

    Result<Json> create() { return open_with(O_RDWR | O_CREAT | O_TRUNC); }

    Result<Json> open() {
        auto read = option("read", false), write = option("write", false),
             append = option("append", false), truncate = option("truncate", false),
             create = option("create", false), create_new = option("createNew", false);
        for (auto* o : {&read, &write, &append, &truncate, &create, &create_new}) {
            if (!*o)
                return std::unexpected(o->error());
        }
        // Nothing asked: reading, as the page's default.
        const bool reading = *read || !(*write || *append);
        const bool writing = *write || *append;
        int flags = reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY;
        if (*append)
            flags |= O_APPEND;
        if (*truncate)
            flags |= O_TRUNC;
        if (*create_new) {
            flags |= O_CREAT | O_EXCL;
        } else if (*create) {
            flags |= O_CREAT;
        }
        return open_with(flags);
    }

    Result<Json> read() {
        auto file = resource<OpenFile>();
        if (!file)
            return std::unexpected(file.error());
        auto len = args::u32(inv_.args, inv_.cmd, "len");
        if (!len)
            return std::unexpected(len.error());
        std::vector<std::uint8_t> buffer(std::min<std::uint32_t>(*len, 64u << 20));
        ssize_t n;
        do {
            n = ::read((*file)->fd, buffer.data(), buffer.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            return std::unexpected(os_error());
        buffer.resize(static_cast<std::size_t>(n));
        return Json(lirn::text::encode_base64(buffer));
    }

    Result<Json> write() {
        auto file = resource<OpenFile>();
        if (!file)
            return std::unexpected(file.error());
        auto data = args::string(inv_.args, inv_.cmd, "data");
        if (!data)
            return std::unexpected(data.error());
        auto bytes = lirn::text::decode_base64_strict(*data);
        if (!bytes)
            return std::unexpected(args::invalid_args(inv_.cmd, "data", bytes.error()));
        if (auto done = write_all((*file)->fd, bytes->data(), bytes->size()); !done) {
            return std::unexpected(done.error());
        }
        return Json(bytes->size());
    }

    Result<Json> seek() {
        auto file = resource<OpenFile>();
        if (!file)
            return std::unexpected(file.error());
        auto offset = args::i64(inv_.args, inv_.cmd, "offset");
        if (!offset)
            return std::unexpected(offset.error());
        auto whence = args::string(inv_.args, inv_.cmd, "whence");
        if (!whence)
            return std::unexpected(whence.error());
        const int how = *whence == "Start"     ? SEEK_SET
                        : *whence == "Current" ? SEEK_CUR
                        : *whence == "End"     ? SEEK_END
                                               : -1;
        if (how < 0) {
            return std::unexpected(
                args::invalid_args(inv_.cmd, "whence", "expected one of Start, Current, End"));
        }
        const off_t position = ::lseek((*file)->fd, static_cast<off_t>(*offset), how);
        if (position < 0)
            return std::unexpected(os_error());
        return Json(static_cast<std::uint64_t>(position));
    }

    Result<Json> fstat() {
        auto file = resource<OpenFile>();
        if (!file)
            return std::unexpected(file.error());
        struct stat st {};
        if (::fstat((*file)->fd, &st) != 0)
            return std::unexpected(os_error());
        return file_info(st, false);
    }

    Result<Json> ftruncate() {
        auto file = resource<OpenFile>();
        if (!file)
            return std::unexpected(file.error());
        std::uint64_t length = 0;
        if (args::optional(inv_.args, "len") != nullptr) {
            auto len = args::u64(inv_.args, inv_.cmd, "len");
            if (!len)
                return std::unexpected(len.error());
            length = *len;
        }
        if (::ftruncate((*file)->fd, static_cast<off_t>(length)) != 0) {
            return std::unexpected(os_error());
        }
        return Json(nullptr);
    }

    Result<Json> read_text_file_lines() {
        auto source = path();
        if (!source)
            return std::unexpected(source.error());
        const int fd = ::open(source->c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::unexpected(os_error());
        return Json(app_.resources().add(std::make_shared<LineReader>(fd)));
    }

    Result<Json> read_text_file_lines_next() {
        auto reader = resource<LineReader>();
        if (!reader)
            return std::unexpected(reader.error());
        auto& r = **reader;
        for (;;) {
            const std::size_t newline = r.buffer.find('\n');
            if (newline != std::string::npos || r.eof) {
                if (newline == std::string::npos && r.buffer.empty()) {
                    // The end: the reader is done and goes away.
                    app_.resources().close(*args::u32(inv_.args, inv_.cmd, "rid"));
                    return Json(nullptr);
                }
                std::string line = r.buffer.substr(0, newline);
                r.buffer.erase(0, newline == std::string::npos ? newline : newline + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return Json(line);
            }
            char chunk[8192];
            const ssize_t n = ::read(r.fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return std::unexpected(os_error());
            if (n == 0)
                r.eof = true;
            r.buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    App& app_;
    const fs_scope::Scope& scope_;
    const Invocation& inv_;
};

}  // namespace

Status FsPlugin::init(App& app) {
    app_ = app;
    for (const auto& entry : app.manifest().fs_scope.allow) {
        if (auto pattern = fs_scope::expand_variables(entry.path, app.path())) {
            scope_.allow(*pattern);
        }
    }
    for (const auto& entry : app.manifest().fs_scope.deny) {
        if (auto pattern = fs_scope::expand_variables(entry.path, app.path())) {
            scope_.deny(*pattern);
        }
    }
    return {};
}

bool FsPlugin::has_command(std::string_view command) const {
    return Ops::known(command);
}

void FsPlugin::handle(Invocation inv) {
    const auto op = std::string_view(inv.cmd).substr(name().size() + 1);
    Ops ops(app_, scope_, inv);
    inv.responder.answer(ops.run(op));
}

Status FsPlugin::allow_directory(const std::filesystem::path& folder, bool recursive) {
    return scope_.allow_directory(folder, recursive);
}

std::unique_ptr<Plugin> make_fs_plugin() {
    return std::make_unique<FsPlugin>();
}

}  // namespace fw::plugins
