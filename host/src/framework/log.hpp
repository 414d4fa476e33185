#pragma once
// The logging facade: one process-wide logger, usable from any thread. A line has a level and a
// target ("app_lib", "app_lib::api_process", …) and goes to the installed sink when its level is
// enabled (Info and above unless changed). Until a sink is installed, Warn and Error lines go to
// standard error.
//
//   fw::log::info("app_lib", "Main webview data_directory={}", dir.string());
//   if (fw::log::enabled(fw::log::Level::Info)) { … expensive formatting … }

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "framework/fmt.hpp"

namespace fw::log {

enum class Level { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);

struct Record {
    Level level;
    std::string_view target;
    std::string_view message;
    std::chrono::system_clock::time_point time;
};

class Sink {
  public:
    virtual ~Sink() = default;
    // Called from any thread; the facade serialises calls, so a sink needs no lock of its own.
    virtual void write(const Record& record) = 0;
    virtual void flush() {}
};

// Installs the sink every later line goes to (replacing the previous one); nullptr restores the
// standard-error fallback.
void set_sink(std::shared_ptr<Sink> sink);
// Lines above this level are dropped before formatting (default Info).
void set_max_level(Level level);
Level max_level();
bool enabled(Level level);

void write(Level level, std::string_view target, std::string_view message);
void flush();

template <class... Args>
void log(Level level, std::string_view target, std::string_view format, const Args&... args) {
    if (enabled(level)) {
        write(level, target, fw::fmt(format, args...));
    }
}
template <class... Args>
void error(std::string_view target, std::string_view format, const Args&... args) {
    log(Level::Error, target, format, args...);
}
template <class... Args>
void warn(std::string_view target, std::string_view format, const Args&... args) {
    log(Level::Warn, target, format, args...);
}
template <class... Args>
void info(std::string_view target, std::string_view format, const Args&... args) {
    log(Level::Info, target, format, args...);
}
template <class... Args>
void debug(std::string_view target, std::string_view format, const Args&... args) {
    log(Level::Debug, target, format, args...);
}

// Text that came from a page or another program, made safe for one log line: line breaks, other
// control characters and backslashes are written as escapes ("\n", "\x1b", "\\").
std::string escape_untrusted(std::string_view text);

}  // namespace fw::log
