#pragma once
// Where the host reads a capture's PNG itself: the back end's image route of one snip session.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lirn::snip_overlay {

// The longest session id the host asks the back end about.
inline constexpr std::size_t kMaxSnipSessionIdLength = 128;

// "<origin>/api/snip/sessions/<id>/image" with the id percent-encoded as one path segment; none
// when the id is not 1 to kMaxSnipSessionIdLength letters, digits, "-", "_" or "." (and not "."
// or ".."), so that no id can point the request anywhere else.
std::optional<std::string> snip_image_url(std::string_view origin, std::string_view session_id);

}  // namespace lirn::snip_overlay
