/*
 * Reads a snip session's PNG in blocking steps: the id becomes a URL, the back end is checked, and
 * only then is the GET sent. Each failure goes through unreadable, which logs the cause and
 * returns one fixed text, so callers cannot tell the causes apart.
 */
#include "snip_overlay/image_fetch.hpp"

#include "api_process/backend_trust.hpp"
#include "api_process/constants.hpp"
#include "framework/log.hpp"
#include "http_client/http_client.hpp"
#include "snip_overlay/image_url.hpp"

namespace lirn::snip_overlay {
namespace {

fw::Result<std::string> unreadable(std::string_view cause) {
    fw::log::warn(kSnipOverlayLogTarget, "snip image read failed: {}",
                  fw::log::escape_untrusted(cause));
    return std::unexpected(std::string(kSnipImageUnreadable));
}

}  // namespace

fw::Result<std::string> fetch_snip_image(const fw::App& app, std::string_view session_id) {
    const auto url = snip_image_url(api_process::api_origin(), session_id);
    if (!url)
        return unreadable("the session id is not one the back end gives");
    if (const auto check = api_process::check_backend(app);
        check.standing != api_process::BackendStanding::accepted) {
        return unreadable(check.reason.empty() ? "the back end is not ready" : check.reason);
    }
    http_client::HttpLimits limits;
    limits.connect = kSnipImageConnectLimit;
    // LongBody::fail makes an oversized body an error instead of a truncated PNG.
    auto answer = http_client::http_get(*url, kSnipImageTimeLimit, kMaxSnipImageBytes, limits,
                                        http_client::LongBody::fail);
    if (!answer)
        return unreadable(answer.error());
    // An HTTP error still arrives as an answer, and its body would otherwise be returned as the
    // image.
    if (answer->status < 200 || answer->status > 299)
        return unreadable("status " + std::to_string(answer->status));
    return std::move(answer->body);
}

}  // namespace lirn::snip_overlay
