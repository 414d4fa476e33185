#pragma once
// One command call from a page: its key, its JSON arguments, the calling window, and the responder
// that answers it exactly once.

#include <functional>
#include <memory>
#include <string>

#include "framework/result.hpp"
#include "framework/webview_window.hpp"

namespace fw {

// Answers one invocation. Move-only; answer from any thread (the reply is carried to the page on
// the main thread). A responder destroyed without an answer rejects the call with
// "Command {cmd} was dropped without an answer", so a page never waits forever.
class Responder {
  public:
    // `deliver` receives the reply text ({"ok":true,"value":…} or {"ok":false,"error":"…"}).
    using Deliver = std::function<void(std::string reply)>;

    Responder() = default;
    Responder(std::string cmd, Deliver deliver);
    Responder(Responder&& other) noexcept;
    Responder& operator=(Responder&& other) noexcept;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder();

    void resolve(const Json& value);
    void reject(std::string_view error);
    void answer(const Result<Json>& result);
    bool pending() const { return static_cast<bool>(deliver_); }
    const std::string& cmd() const { return cmd_; }

  private:
    void send(std::string reply);
    std::string cmd_;
    Deliver deliver_;
};

// The reply texts, also used by tests that read what a page received.
std::string reply_ok(const Json& value);
std::string reply_error(std::string_view error);

struct Invocation {
    std::string cmd;       // "snip_pin_show", "window:set_size", …
    Json args;             // always an object
    WebviewWindow window;  // the calling web view's window
    Responder responder;

    const std::string& label() const { return window.label(); }
    App app() const;
};

}  // namespace fw
