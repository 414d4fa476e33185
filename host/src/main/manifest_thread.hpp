#pragma once
// Builds the HostManifest on a thread of its own with an 8 MiB stack and waits for it.

#include <expected>
#include <string>

#include "framework/config.hpp"

namespace lirn::main {

inline constexpr std::size_t kManifestStackBytes = 8 * 1024 * 1024;

enum class ManifestFailure {
    ThreadNotCreated,  // error: "unable to create thread with 8MiB stack: <os error>"
    BuildPanicked,     // error: the construction's failure text
};

struct ManifestError {
    ManifestFailure kind;
    std::string text;
};

std::expected<fw::HostManifest, ManifestError> build_manifest_on_large_stack();

}  // namespace lirn::main
