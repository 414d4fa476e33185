#pragma once
// The host's blocking HTTP client (libcurl): one short request with an overall limit, and one
// long-lived streamed GET whose body is handed over as it arrives. Every client uses the same
// limits unless told otherwise: 5 s to connect, 60 s without a byte while reading.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"

namespace lirn::http_client {

struct HttpLimits {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds read_idle{60000};  // no byte for this long ends the request
};

struct HttpAnswer {
    long status = 0;
    std::string body;
};

// Initialises libcurl once for the process (call before any thread uses the client; repeated
// calls do nothing). It is never cleaned up: detached threads may still hold requests at exit.
void init_http();

// What a short request does with a body longer than its limit.
enum class LongBody {
    keep_start,  // keep the first bytes, read the rest and drop it
    fail,        // end the request at once and fail with kBodyTooLong
};
inline constexpr std::string_view kBodyTooLong = "the answer is longer than allowed";

// GET `url` with an overall limit; the body is kept up to `max_body` bytes. An error status
// (400 and above) is a failure like a failed connection.
fw::Result<HttpAnswer> http_get(const std::string& url, std::chrono::milliseconds overall_limit,
                                std::size_t max_body = 1 << 20, const HttpLimits& limits = {},
                                LongBody long_body = LongBody::keep_start);

// The parts of a streamed GET. `on_status` runs once when the headers are in (a status from 200
// to 399) and answers false to end the request there; `on_bytes` runs for each piece of the body
// and answers false to end the request.
struct StreamHandlers {
    std::function<bool(long status)> on_status;
    std::function<bool(std::string_view bytes)> on_bytes;
};

// Streams GET `url` with `headers` and no overall limit. Answers the status once the body has
// ended or `on_status` refused it; fails with the client's text (no connection, a time-out, an
// error status, a read error). A request that `on_bytes` ended fails with "aborted by the reader".
fw::Result<long> http_stream(const std::string& url, const std::vector<std::string>& headers,
                             const StreamHandlers& handlers, const HttpLimits& limits = {});

}  // namespace lirn::http_client
