#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api_process/constants.hpp"

namespace lirn::api_process {

// What a probe got back: the status of the status line and everything after the head.
struct ProbeAnswer {
    std::uint16_t status = 0;
    std::string body;

    bool operator==(const ProbeAnswer&) const = default;
};

// Where and how patiently the probe asks. The defaults are the back end's loopback port; tests
// point it at a listener of their own.
struct ProbeTarget {
    std::string host{kApiHost};
    std::uint16_t port = kApiPort;
    std::chrono::milliseconds connect_timeout = kConnectTimeout;
    std::chrono::milliseconds receive_timeout = kReceiveTimeout;
    std::chrono::milliseconds deadline = kProbeDeadline;
    std::size_t max_response_bytes = kMaxProbeResponseBytes;
};

// The bare request: "GET {path} HTTP/1.1", Host, Connection: close.
std::string probe_request(std::string_view path, std::string_view host, std::uint16_t port);

// Parses a complete answer read to the end of the stream. No answer when the head has no
// terminating blank line or the status line has no numeric second field.
std::optional<ProbeAnswer> parse_probe_response(std::string_view raw);

// The version that a `/api/version` body reports: exactly one JSON value (white space around it
// allowed) that is an object whose "version" member is a string.
std::optional<std::string> parse_api_version(std::string_view body);

// The reuse switch as `LIRN_API_REUSE` holds it: exact values, case-sensitive, untrimmed.
bool reuse_switch_on(const char* value);

// One blocking GET over a fresh connection, read to the end of the stream, all within the target's
// deadline. Every failure (refused, time-out, deadline, oversized, unparsable) is no answer.
std::optional<ProbeAnswer> probe_http(std::string_view path, const ProbeTarget& target = {});

// Whether something accepts a connection within the connect time-out; closes it at once.
bool port_accepts_connection(const ProbeTarget& target = {});

// The compatibility tests against the back end's port.
bool api_reuse_enabled();
bool check_library_routes(const ProbeTarget& target = {});
std::optional<std::string> fetch_api_version(const ProbeTarget& target = {});
bool api_version_matches(const ProbeTarget& target = {});

}  // namespace lirn::api_process
