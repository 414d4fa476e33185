// The file-system plugin's file helpers on POSIX descriptors: whole reads and writes, the stat
// record pages receive, the two ways a write lands (replacing a file whole, or appending) and the
// recursive remove. Paths are opened beneath their scope root (beneath.hpp).
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/plugins/fs/beneath.hpp"
#include "framework/result.hpp"

namespace fw::plugins {

// The system's text for an error number.
std::string os_error(int error = errno);

Status write_all(int fd, const std::uint8_t* data, std::size_t size);
Result<std::vector<std::uint8_t>> read_all(int fd);

// { isFile, isDirectory, isSymlink, size, mtime (ms since the epoch) }
Json file_info(const struct stat& st, bool is_symlink);

// Replaces the file whole: the bytes go to a temporary file beside it, which then takes its
// place, so a failure never leaves half a file behind.
Status replace_file(const fs_scope::Target& target, const std::vector<std::uint8_t>& bytes,
                    bool create);
Status append_file(const fs_scope::Target& target, const std::vector<std::uint8_t>& bytes,
                   bool create);

// Removes `name` in `folder` and, for a folder, everything in it; links are removed, never
// followed.
Status remove_tree(int folder, const char* name);

}  // namespace fw::plugins
