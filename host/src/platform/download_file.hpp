// A downloaded file is written under a hidden temporary name beside the file the user chose and
// takes that file's place only once it is complete, so the chosen file is never seen half-written
// and a failed or cancelled download leaves nothing behind.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/types.hpp"

namespace plat {

// A name in the target's folder that no other download of this process uses.
std::filesystem::path temporary_beside(const std::filesystem::path& target);

// Renames the complete temporary file onto the target (replacing it); the temporary file is
// removed when that fails.
Status move_into_place(const std::filesystem::path& temporary, const std::filesystem::path& target);

// Removes what a failed download left at `temporary`, if anything.
void discard_temporary(const std::filesystem::path& temporary);

// The file name a page suggested, fit to offer in a save dialog: its last component only,
// without control characters; "download" when nothing is left.
std::string offered_file_name(std::string_view suggested);

}  // namespace plat
