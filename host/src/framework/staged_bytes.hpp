#pragma once
// Byte payloads a page hands over beside the JSON bridge: a POST of the raw bytes to the page
// scheme, answered with a reference that a command then names. A whole-screen capture is tens of
// megabytes, which as Base64 inside a JSON message costs the page, the message channel and the
// parser several times what the bytes themselves do. Thread-safe: pages stage on the main
// thread, commands take on any.
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.hpp"

namespace fw {

// The page scheme's path that stages a payload (POST, with the window's bridge token in
// kStageTokenHeader).
inline constexpr std::string_view kStagePath = "/__lirn/stage";
inline constexpr std::string_view kStageTokenHeader = "X-Lirn-Token";

class StagedBytes {
  public:
    using Clock = std::chrono::steady_clock;
    // One payload at most (a frame of an 8K screen as 32-bit pixels).
    static constexpr std::size_t kMaxBytes = std::size_t{7680} * 4320 * 4;
    // Payloads held at once; staging one more drops the oldest.
    static constexpr std::size_t kMaxHeld = 4;
    // A payload that no command took by then is dropped.
    static constexpr Clock::duration kLifetime = std::chrono::seconds(60);

    // Keeps `bytes` for the window `window` under `ref` (unguessable, made by the caller).
    void put(plat::WindowId window, std::string ref, std::vector<std::uint8_t> bytes,
             Clock::time_point now);
    // The payload staged under `ref` by the window `window`, handed over once; nothing when there
    // is none (never staged, taken, expired, or staged by another window).
    std::optional<std::vector<std::uint8_t>> take(plat::WindowId window, std::string_view ref,
                                                  Clock::time_point now);
    // Drops every payload of a window that has gone.
    void forget(plat::WindowId window);
    std::size_t held() const;

  private:
    struct Entry {
        plat::WindowId window = 0;
        std::string ref;
        std::vector<std::uint8_t> bytes;
        Clock::time_point staged;
    };
    void drop_expired(Clock::time_point now);

    mutable std::mutex mutex_;
    std::deque<Entry> entries_;  // oldest first
};

}  // namespace fw
