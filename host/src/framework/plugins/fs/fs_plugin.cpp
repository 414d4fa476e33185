/*
 * Answers a page's file commands within the scope that the manifest and later grants allow. At
 * start the manifest's patterns are expanded into the scope; for each call the plugin's prefix is
 * cut from the command and a short-lived Ops finds the operation in one table. Operations on paths
 * resolve them against the scope and then open them beneath its root, while operations on open
 * files look up a resource by the id that an earlier call returned. Results and error texts both
 * travel back as a Result, which is handed to the responder.
 */
#include "framework/plugins/fs/fs_plugin.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "framework/invoke_args.hpp"
#include "framework/plugins/fs/fs_files.hpp"
#include "framework/read_args.hpp"
#include "text/base64.hpp"

namespace fw::plugins {
namespace {

// The operations' arguments besides the paths (which the scope checks).
struct WriteOptions {
    // With neither option given, a write replaces the file and creates it if it is absent.
    bool append = false;
    bool create = true;
    static constexpr auto fields() {
        return std::tuple{args::optional_field("append", &WriteOptions::append),
                          args::optional_field("create", &WriteOptions::create)};
    }
};
struct WriteArgs {
    // Base64 for write_file, the text itself for write_text_file.
    std::string data;
    WriteOptions options;
    static constexpr auto fields() {
        return std::tuple{args::field("data", &WriteArgs::data),
                          args::optional_field("options", &WriteArgs::options)};
    }
};
struct RecursiveOptions {
    bool recursive = false;
    static constexpr auto fields() {
        return std::tuple{args::optional_field("recursive", &RecursiveOptions::recursive)};
    }
};
// Operations whose only argument besides the path is an optional "options" object.
template <class Options>
struct OptionsArgs {
    Options options;
    static constexpr auto fields() {
        return std::tuple{args::optional_field("options", &OptionsArgs::options)};
    }
};
using FolderArgs = OptionsArgs<RecursiveOptions>;
// Shared by truncate and ftruncate; a call without len empties the file.
struct LengthArgs {
    std::uint64_t len = 0;
    static constexpr auto fields() {
        return std::tuple{args::optional_field("len", &LengthArgs::len)};
    }
};
struct OpenOptions {
    bool read = false;
    bool write = false;
    bool append = false;
    bool truncate = false;
    bool create = false;
    bool create_new = false;
    static constexpr auto fields() {
        return std::tuple{args::optional_field("read", &OpenOptions::read),
                          args::optional_field("write", &OpenOptions::write),
                          args::optional_field("append", &OpenOptions::append),
                          args::optional_field("truncate", &OpenOptions::truncate),
                          args::optional_field("create", &OpenOptions::create),
                          args::optional_field("createNew", &OpenOptions::create_new)};
    }
};
using OpenArgs = OptionsArgs<OpenOptions>;
// Here len is required, as a read has no natural default size.
struct ReadArgs {
    std::uint32_t len = 0;
    static constexpr auto fields() { return std::tuple{args::field("len", &ReadArgs::len)}; }
};
struct SeekArgs {
    // Signed, so that a seek from Current or End can go backwards.
    std::int64_t offset = 0;
    std::string whence;
    static constexpr auto fields() {
        return std::tuple{args::field("offset", &SeekArgs::offset),
                          args::field("whence", &SeekArgs::whence)};
    }
};

using fs_scope::Target;

// The error text of a failed open beneath the scope root.
template <class T>
std::unexpected<std::string> refused(const std::expected<T, fs_scope::OpenError>& failed) {
    // A template because both kinds of open, of a file and of a parent folder, fail with the same
    // OpenError.
    return std::unexpected(failed.error().text);
}

// An open file a page holds by resource id.
struct OpenFile : Resource {
    // Takes ownership of the descriptor. The caller must release it from its Fd, or it would be
    // closed twice, the second time perhaps after the number was reused.
    explicit OpenFile(int f) : fd(f) {}
    ~OpenFile() override { ::close(fd); }
    int fd;
};

// A text file read one line per call.
struct LineReader : Resource {
    explicit LineReader(int f) : fd(f) {}
    ~LineReader() override { ::close(fd); }
    int fd;
    // Bytes read from the file but not yet handed out; it may hold several lines or the start of
    // one.
    std::string buffer;
    // Set once read returns 0. Lines may still be waiting in the buffer then, so it does not by
    // itself mean that the reader is finished.
    bool eof = false;
};

// The handler of one operation: the plugin, the scope, the arguments.
class Ops {
  public:
    Ops(App& app, const fs_scope::Scope& scope, const Invocation& inv)
        : app_(app), scope_(scope), inv_(inv) {}

    using Operation = Result<Json> (Ops::*)();

    // Every operation of the plugin, by name: the one list the plugin answers from.
    static const std::map<std::string_view, Operation>& operations() {
        // Built on the first use and shared by has_command and run, so a command that is announced
        // is also one that can be run. The keys are views of string literals and so stay valid for
        // the whole program.
        static const std::map<std::string_view, Operation> table = {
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
        return table;
    }

    Result<Json> run(std::string_view op) {
        auto it = operations().find(op);
        if (it == operations().end())
            return std::unexpected("not supported");
        return (this->*(it->second))();
    }

  private:
    // The one way from a page's argument to a Target: the text under `key` is read and then
    // resolved by the scope. lstat, remove and rename pass false for `follow_last`, because they
    // act on the name itself and not on what a link there points to.
    Result<Target> path(std::string_view key = "path", bool follow_last = true) {
        auto text = args::string(inv_.args, inv_.cmd, key);
        if (!text)
            return std::unexpected(text.error());
        return scope_.resolve(*text, follow_last);
    }

    template <class T>
    Result<T> arguments() {
        return args::read_args<T>(inv_.args, inv_.cmd);
    }

    // Finds the open file whose id is in "rid". The shared pointer returned keeps the descriptor
    // open until the operation ends, even if the id is closed meanwhile.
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

    // Both path-based writes end here once their data is bytes. Appending extends the file in
    // place, while replacing goes through a temporary file and a rename; success answers null.
    Result<Json> write_bytes(const std::vector<std::uint8_t>& bytes, const WriteOptions& options) {
        auto target = path();
        if (!target)
            return std::unexpected(target.error());
        auto done = options.append ? append_file(*target, bytes, options.create)
                                   : replace_file(*target, bytes, options.create);
        if (!done)
            return std::unexpected(done.error());
        return Json(nullptr);
    }

    Result<Json> write_file() {
        auto a = arguments<WriteArgs>();
        if (!a)
            return std::unexpected(a.error());
        // Decoded before the path is opened, so malformed data is reported against the "data"
        // argument and leaves the file untouched.
        auto bytes = lirn::text::decode_base64_strict(a->data);
        if (!bytes)
            return std::unexpected(args::invalid_args(inv_.cmd, "data", bytes.error()));
        return write_bytes(*bytes, a->options);
    }

    Result<Json> write_text_file() {
        auto a = arguments<WriteArgs>();
        if (!a)
            return std::unexpected(a.error());
        return write_bytes(std::vector<std::uint8_t>(a->data.begin(), a->data.end()), a->options);
    }

    // Reads the whole file into memory for both read_file and read_text_file, which differ only in
    // how they encode the bytes.
    Result<std::vector<std::uint8_t>> read_path() {
        auto source = path();
        if (!source)
            return std::unexpected(source.error());
        auto fd = fs_scope::open_beneath(*source, O_RDONLY);
        if (!fd)
            return refused(fd);
        return read_all(fd->get());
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
        // O_PATH needs no read permission on the file itself, so an unreadable file still exists.
        // Any failed open gives false, but a path the scope refuses was already answered with an
        // error above.
        return Json(fs_scope::open_beneath(*target, O_PATH).has_value());
    }

    // stat and lstat differ in this one flag, which has to reach both the scope's resolution and
    // the choice of system call below.
    Result<Json> stat_path(bool follow) {
        auto target = path("path", follow);
        if (!target)
            return std::unexpected(target.error());
        struct stat st {};
        if (follow) {
            // An O_PATH descriptor is enough for fstat and does not require permission to read the
            // file.
            auto fd = fs_scope::open_beneath(*target, O_PATH);
            if (!fd)
                return refused(fd);
            if (::fstat(fd->get(), &st) != 0)
                return std::unexpected(os_error());
        } else {
            // The link itself is wanted, so its folder is opened and the name examined there
            // without following it.
            auto parent = fs_scope::open_parent_beneath(*target);
            if (!parent)
                return refused(parent);
            if (::fstatat(parent->folder.get(), parent->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) !=
                0)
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
        auto fd = fs_scope::open_beneath(*folder, O_RDONLY | O_DIRECTORY);
        if (!fd)
            return refused(fd);
        DIR* dir = ::fdopendir(fd->get());
        if (dir == nullptr)
            return std::unexpected(os_error());
        // From a successful fdopendir on, closedir closes the descriptor, so the Fd must give it
        // up. Releasing it before the call would leak it when fdopendir fails.
        fd->release();
        Json entries = Json::array();
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // has to be 0 before each call.
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            // Each name is examined twice: `own` describes the entry itself, `followed` what it
            // leads to.
            struct stat own {
            }, followed{};
            const bool link =
                ::fstatat(::dirfd(dir), name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(own.st_mode);
            // A link to a folder thus has isDirectory and isSymlink both true, and a dangling link
            // has isSymlink true with the other two false.
            const bool known = ::fstatat(::dirfd(dir), name.c_str(), &followed, 0) == 0;
            entries.push_back({{"name", name},
                               {"isFile", known && S_ISREG(followed.st_mode)},
                               {"isDirectory", known && S_ISDIR(followed.st_mode)},
                               {"isSymlink", link}});
            // The lookup of a dangling link leaves ENOENT behind, which would otherwise pass for a
            // readdir error at the end of the folder.
            errno = 0;
        }
        // Kept before closedir, which may change errno.
        const int error = errno;
        ::closedir(dir);
        if (error != 0)
            return std::unexpected(os_error(error));
        return entries;
    }

    Result<Json> mkdir() {
        auto folder = path();
        if (!folder)
            return std::unexpected(folder.error());
        auto a = arguments<FolderArgs>();
        if (!a)
            return std::unexpected(a.error());
        // Without `recursive` just the last folder is made: a missing parent or a name already in
        // use is an error.
        if (!a->options.recursive) {
            auto parent = fs_scope::open_parent_beneath(*folder);
            if (!parent)
                return refused(parent);
            if (::mkdirat(parent->folder.get(), parent->name.c_str(), 0777) != 0)
                return std::unexpected(os_error());
            return Json(nullptr);
        }
        // Each missing folder from the root down, each made in the one above it as opened
        // beneath the root.
        std::filesystem::path made;
        for (const auto& part : folder->relative) {
            // The root's own relative path is ".", so for the root the loop makes nothing and only
            // the final open is left.
            if (part == ".")
                continue;
            made /= part;
            // For "a/b" the steps are "a" and then "a/b"; each is a full Target, so its parent is
            // opened anew beneath the root.
            const Target step{folder->root / made, folder->root, made};
            auto parent = fs_scope::open_parent_beneath(step);
            if (!parent)
                return refused(parent);
            // A folder that is already there, or that another process has just made, is accepted.
            if (::mkdirat(parent->folder.get(), parent->name.c_str(), 0777) != 0 && errno != EEXIST)
                return std::unexpected(os_error());
        }
        // EEXIST is also what mkdirat gives when a file has the name. Opening the result with
        // O_DIRECTORY turns that case into an error instead of a success.
        auto made_folder = fs_scope::open_beneath(*folder, O_PATH | O_DIRECTORY);
        if (!made_folder)
            return refused(made_folder);
        return Json(nullptr);
    }

    Result<Json> remove() {
        // The last name is not followed, so removing a link leaves its target alone.
        auto target = path("path", false);
        if (!target)
            return std::unexpected(target.error());
        auto a = arguments<FolderArgs>();
        if (!a)
            return std::unexpected(a.error());
        auto parent = fs_scope::open_parent_beneath(*target);
        if (!parent)
            return refused(parent);
        const int folder = parent->folder.get();
        const char* name = parent->name.c_str();
        if (a->options.recursive) {
            if (auto removed = remove_tree(folder, name); !removed)
                return std::unexpected(removed.error());
            return Json(nullptr);
        }
        struct stat st {};
        if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return std::unexpected(os_error());
        // unlinkat removes a folder only with AT_REMOVEDIR and anything else only without it. A
        // folder that still has entries is refused by the system, which is why `recursive` takes
        // the other branch.
        if (::unlinkat(folder, name, S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0)
            return std::unexpected(os_error());
        return Json(nullptr);
    }

    // Both paths are resolved and both parents opened before anything changes, so a refusal of
    // either leaves the files as they were.
    Result<Json> rename() {
        auto from = path("oldPath", false);
        if (!from)
            return std::unexpected(from.error());
        auto to = path("newPath", false);
        if (!to)
            return std::unexpected(to.error());
        auto from_parent = fs_scope::open_parent_beneath(*from);
        if (!from_parent)
            return refused(from_parent);
        auto to_parent = fs_scope::open_parent_beneath(*to);
        if (!to_parent)
            return refused(to_parent);
        // An existing file at the new name is replaced in one step; a move between file systems
        // fails, as renameat does not copy.
        if (::renameat(from_parent->folder.get(), from_parent->name.c_str(),
                       to_parent->folder.get(), to_parent->name.c_str()) != 0)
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
        auto source = fs_scope::open_beneath(*from, O_RDONLY);
        if (!source)
            return refused(source);
        struct stat source_info {};
        if (::fstat(source->get(), &source_info) != 0)
            return std::unexpected(os_error());
        // A folder can be opened with O_RDONLY, so the kind has to be checked before the
        // destination is created.
        if (!S_ISREG(source_info.st_mode))
            return std::unexpected(os_error(EISDIR));
        // O_TRUNC is left out because the destination may be the source under another name;
        // emptying waits until the two are compared. The mode given here counts only for a new
        // file and is cut by the umask, so fchmod sets it again after the copy.
        auto destination =
            fs_scope::open_beneath(*to, O_WRONLY | O_CREAT, source_info.st_mode & 07777);
        if (!destination)
            return refused(destination);
        struct stat destination_info {};
        if (::fstat(destination->get(), &destination_info) != 0)
            return std::unexpected(os_error());
        // Copying a file onto itself would empty it before reading it.
        if (destination_info.st_dev == source_info.st_dev &&
            destination_info.st_ino == source_info.st_ino)
            return std::unexpected(os_error(EEXIST));
        // From here on the old contents are gone, and a later failure leaves the destination empty
        // or partly written.
        if (::ftruncate(destination->get(), 0) != 0)
            return std::unexpected(os_error());
        // The source is held in memory whole before the first byte is written.
        auto bytes = read_all(source->get());
        if (!bytes)
            return std::unexpected(bytes.error());
        if (auto written = write_all(destination->get(), bytes->data(), bytes->size()); !written)
            return std::unexpected(written.error());
        ::fchmod(destination->get(), source_info.st_mode & 07777);
        return Json(nullptr);
    }

    Result<Json> truncate() {
        auto target = path();
        if (!target)
            return std::unexpected(target.error());
        auto a = arguments<LengthArgs>();
        if (!a)
            return std::unexpected(a.error());
        auto fd = fs_scope::open_beneath(*target, O_WRONLY);
        if (!fd)
            return refused(fd);
        // A smaller length cuts the file and a larger one pads it with zeros: a file of 10 bytes
        // keeps its first 4 with len 4 and gains 6 zero bytes with len 16.
        if (::ftruncate(fd->get(), static_cast<off_t>(a->len)) != 0) {
            return std::unexpected(os_error());
        }
        return Json(nullptr);
    }

    // Opens the page's path and answers with a resource id, which read, write, seek, fstat and
    // ftruncate take as "rid". The descriptor passes from the Fd to the OpenFile, which closes it
    // when its last holder lets go. A file created here gets the default mode 0644, less the
    // umask.
    Result<Json> open_with(int flags) {
        auto target = path();
        if (!target)
            return std::unexpected(target.error());
        auto fd = fs_scope::open_beneath(*target, flags);
        if (!fd)
            return refused(fd);
        return Json(app_.resources().add(std::make_shared<OpenFile>(fd->release())));
    }

    Result<Json> create() { return open_with(O_RDWR | O_CREAT | O_TRUNC); }

    Result<Json> open() {
        auto a = arguments<OpenArgs>();
        if (!a)
            return std::unexpected(a.error());
        const OpenOptions& o = a->options;
        // Nothing asked: reading, as the page's default.
        const bool reading = o.read || !(o.write || o.append);
        const bool writing = o.write || o.append;
        // Append counts as writing: append alone gives O_WRONLY | O_APPEND, read with append gives
        // O_RDWR | O_APPEND, and no option at all gives O_RDONLY.
        int flags = reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY;
        if (o.append)
            flags |= O_APPEND;
        if (o.truncate)
            flags |= O_TRUNC;
        // createNew takes precedence over create: O_EXCL makes the open fail if the name exists,
        // even as a link.
        if (o.create_new) {
            flags |= O_CREAT | O_EXCL;
        } else if (o.create) {
            flags |= O_CREAT;
        }
        return open_with(flags);
    }

    // One read from the current position, so the answer may hold fewer bytes than asked for; the
    // page calls again for more.
    Result<Json> read() {
        auto file = resource<OpenFile>();
        if (!file)
            return std::unexpected(file.error());
        auto a = arguments<ReadArgs>();
        if (!a)
            return std::unexpected(a.error());
        // The buffer is allocated before the read, so its size is capped at 64 MiB (67108864
        // bytes) whatever `len` says; a larger request simply gets a shorter answer.
        std::vector<std::uint8_t> buffer(std::min<std::uint32_t>(a->len, 64u << 20));
        ssize_t n;
        do {
            n = ::read((*file)->fd, buffer.data(), buffer.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            return std::unexpected(os_error());
        // Cut to what was really read; at the end of the file that is 0 bytes and the answer
        // encodes nothing.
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
        // write_all either writes everything or fails, so the count is that of the decoded bytes,
        // not of the base64 text.
        return Json(bytes->size());
    }

    Result<Json> seek() {
        auto file = resource<OpenFile>();
        if (!file)
            return std::unexpected(file.error());
        auto a = arguments<SeekArgs>();
        if (!a)
            return std::unexpected(a.error());
        // The names are matched exactly, capitals included. The SEEK_ constants used here are not
        // negative, which leaves -1 free to mean an unknown name.
        const int how = a->whence == "Start"     ? SEEK_SET
                        : a->whence == "Current" ? SEEK_CUR
                        : a->whence == "End"     ? SEEK_END
                                                 : -1;
        if (how < 0) {
            return std::unexpected(
                args::invalid_args(inv_.cmd, "whence", "expected one of Start, Current, End"));
        }
        // The answer is the new position from the start of the file: in a file of 10 bytes, -4
        // from End gives 6. A move to before the start fails.
        const off_t position = ::lseek((*file)->fd, static_cast<off_t>(a->offset), how);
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
        // The descriptor refers to the file that was opened, past any link, so isSymlink is false.
        return file_info(st, false);
    }

    Result<Json> ftruncate() {
        auto file = resource<OpenFile>();
        if (!file)
            return std::unexpected(file.error());
        auto a = arguments<LengthArgs>();
        if (!a)
            return std::unexpected(a.error());
        // The length changes but the file position does not: after a cut, the next read or write
        // still starts where the last one ended.
        if (::ftruncate((*file)->fd, static_cast<off_t>(a->len)) != 0) {
            return std::unexpected(os_error());
        }
        return Json(nullptr);
    }

    // Only opens the file and registers the reader; the first bytes are read when the page asks
    // for a line.
    Result<Json> read_text_file_lines() {
        auto source = path();
        if (!source)
            return std::unexpected(source.error());
        auto fd = fs_scope::open_beneath(*source, O_RDONLY);
        if (!fd)
            return refused(fd);
        return Json(app_.resources().add(std::make_shared<LineReader>(fd->release())));
    }

    // Answers the next line without its line ending, or null at the end. An empty line is answered
    // as an empty string, so the two cannot be confused.
    Result<Json> read_text_file_lines_next() {
        auto reader = resource<LineReader>();
        if (!reader)
            return std::unexpected(reader.error());
        // `reader` stays in scope for the whole call and so keeps this reference valid even after
        // the id is closed below.
        auto& r = **reader;
        for (;;) {
            // The buffer is searched before anything is read, since one chunk of 8192 bytes can
            // hold many lines; a line longer than a chunk grows the buffer over several turns.
            const std::size_t newline = r.buffer.find('\n');
            if (newline != std::string::npos || r.eof) {
                // A file that ends in a newline leaves an empty buffer, so no extra empty line
                // follows the last one.
                if (newline == std::string::npos && r.buffer.empty()) {
                    // The end: the reader is done and goes away.
                    app_.resources().close(*args::u32(inv_.args, inv_.cmd, "rid"));
                    return Json(nullptr);
                }
                // With "a\r\nb" in the buffer the newline is at 2: the line is "a\r", "b" stays
                // for the next call, and the answer is "a" once the carriage return is dropped.
                std::string line = r.buffer.substr(0, newline);
                // A last line without a newline has npos here, which takes and erases the whole
                // rest; npos + 1 would wrap to 0 and erase nothing, giving the same line again on
                // the next call.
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
            // The loop turns once more after the end is seen, to hand out an unfinished last line
            // or else to answer null.
            if (n == 0)
                r.eof = true;
            r.buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Borrowed, not owned: an Ops is valid only while the call it was made for is being handled.
    App& app_;
    const fs_scope::Scope& scope_;
    const Invocation& inv_;
};

}  // namespace

Status FsPlugin::init(App& app) {
    app_ = app;
    for (const auto& entry : app.manifest().fs_scope.allow) {
        // An entry whose variables cannot be expanded adds nothing to what is allowed.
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

// Takes the bare operation name, without the plugin's prefix that handle cuts off.
bool FsPlugin::has_command(std::string_view command) const {
    return Ops::operations().contains(command);
}

void FsPlugin::handle(Invocation inv) {
    // Drops the plugin's name and the one separator character after it: a name of 2 characters
    // takes 3 off the front. The command must be at least that long, or substr throws. `op` is a
    // view into `inv`, which lives until the answer is given.
    const auto op = std::string_view(inv.cmd).substr(name().size() + 1);
    Ops ops(app_, scope_, inv);
    inv.responder.answer(ops.run(op));
}

// Widens the scope while the program runs; later calls see the change because each Ops refers to
// this same scope.
Status FsPlugin::allow_directory(const std::filesystem::path& folder, bool recursive) {
    return scope_.allow_directory(folder, recursive);
}

std::unique_ptr<Plugin> make_fs_plugin() {
    return std::make_unique<FsPlugin>();
}

}  // namespace fw::plugins
