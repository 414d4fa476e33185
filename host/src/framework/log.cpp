/*
 * Keeps the process-wide logger behind the logging functions: a sink guarded by a mutex and a
 * level threshold held in an atomic. A line is first checked against the threshold without
 * locking, then handed to the sink under the mutex, or printed to standard error when no sink is
 * installed. Because the mutex is held during sink calls, a sink must not log, flush or replace
 * the sink through these functions.
 */
#include "framework/log.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace fw::log {
namespace {

struct Logger {
    std::mutex mutex;
    std::shared_ptr<Sink> sink;
    std::atomic<int> max_level{static_cast<int>(Level::Info)};
};

Logger& logger() {
    static Logger* l = new Logger();  // never destroyed: threads may log while the process ends
    return *l;
}

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error:
            return "ERROR";
        case Level::Warn:
            return "WARN";
        case Level::Info:
            return "INFO";
        case Level::Debug:
            return "DEBUG";
        case Level::Trace:
            return "TRACE";
    }
    return "INFO";
}

void set_sink(std::shared_ptr<Sink> sink) {
    // Declared outside the locked block so that this reference to the old sink is released after
    // the mutex is unlocked.
    std::shared_ptr<Sink> previous;
    {
        std::lock_guard lock(logger().mutex);
        previous = std::move(logger().sink);
        logger().sink = std::move(sink);
        if (previous) {
            previous->flush();
        }
    }
}

void set_max_level(Level level) {
    logger().max_level.store(static_cast<int>(level));
}

Level max_level() {
    return static_cast<Level>(logger().max_level.load());
}

bool enabled(Level level) {
    // Lower numbers are more severe: with Info (3) as the maximum, Warn (2) passes and Debug (4)
    // does not.
    return static_cast<int>(level) <= logger().max_level.load();
}

void write(Level level, std::string_view target, std::string_view message) {
    if (!enabled(level)) {
        return;
    }
    auto& l = logger();
    std::lock_guard lock(l.mutex);
    if (l.sink) {
        l.sink->write(Record{level, target, message, std::chrono::system_clock::now()});
        return;
    }
    if (level <= Level::Warn) {
        // The views need not end in a null byte, so each is printed with an explicit length.
        std::fprintf(stderr, "[%.*s][%.*s] %.*s\n", static_cast<int>(level_name(level).size()),
                     level_name(level).data(), static_cast<int>(target.size()), target.data(),
                     static_cast<int>(message.size()), message.data());
    }
}

void flush() {
    std::lock_guard lock(logger().mutex);
    if (logger().sink) {
        logger().sink->flush();
    }
}

std::string escape_untrusted(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            // Escaping the backslash keeps a typed "\n" distinct from a real line break.
            case '\\':
                out += "\\\\";
                break;
            default:
                // Byte 0x1b becomes "\x1b". Bytes from 0x80 up pass unchanged, which leaves UTF-8
                // text intact.
                if (c < 0x20 || c == 0x7f) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    out += "\\x";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xf];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

}  // namespace fw::log
