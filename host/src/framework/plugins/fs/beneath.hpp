// Opening a scope path beneath its scope root at the moment of use, so that the scope check and
// the operation are one step: no symbolic link (dangling, swapped in after the check, or turned
// outward by a rename) and no ".." leads the operation out of the root.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>

#include "framework/result.hpp"

namespace fw::fs_scope {

// An open file descriptor, closed with its holder.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset();

  private:
    int fd_ = -1;
};

// A path the scope admitted: the path itself (normalised), the root of the pattern that admitted
// it, and the path below that root ("." for the root itself).
struct Target {
    std::filesystem::path path;
    std::filesystem::path root;
    std::filesystem::path relative;
};

// How a path is walked beneath its root: the kernel's openat2 with RESOLVE_BENEATH where it has
// it, else one component at a time without following links.
enum class Walk { automatic, openat2, components };

// The failure of an operation on `target`: the system's text, or "forbidden path: {path}" when the
// walk would have left the root.
struct OpenError {
    int error = 0;
    std::string text;
};

// `open(2)` of the target beneath its root with `flags` (O_CLOEXEC is added; `mode` for O_CREAT).
std::expected<Fd, OpenError> open_beneath(const Target& target, int flags, mode_t mode = 0644,
                                          Walk walk = Walk::automatic);

// The folder that holds the target, opened beneath the root, and the target's last name, for the
// operations that act on a name itself (a link is not followed): lstat, mkdir, remove, rename.
// For the root itself, its parent folder (outside the scope; only the root's own name is used).
struct Parent {
    Fd folder;
    std::string name;
};
std::expected<Parent, OpenError> open_parent_beneath(const Target& target,
                                                     Walk walk = Walk::automatic);

}  // namespace fw::fs_scope
