// The per-user folder that holds the single-instance lock and socket, and the socket path in it.
// Another user must not be able to own, read or block either.
#pragma once

#include <sys/types.h>

#include <filesystem>

#include "platform/types.hpp"

namespace plat {

// Makes `dir` a folder only `uid` can enter: creates it with mode 0700 when it is missing, takes
// away the rights of others from one of `uid`'s own, and refuses one that another user owns or
// that is not a real folder (a link, a file), with a text saying which.
Status prepare_private_folder(const std::filesystem::path& dir, uid_t uid);

// Makes `path` free for a new socket of `uid`: a socket left behind by an instance of `uid` that
// ended is removed; anything else of `uid`'s there (a folder, a file) is moved aside to
// "<path>.moved-<n>" rather than deleted; another user's entry is refused.
Status free_socket_path(const std::filesystem::path& path, uid_t uid);

}  // namespace plat
