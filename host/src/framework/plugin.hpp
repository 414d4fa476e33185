#pragma once
// Plugins: a named part of the framework that owns the page operations under its prefix
// ("fs" handles "fs:write_file", "dialog" handles "dialog:open", …), set up in the order the
// builder added them.
//
// A page's call reaches a plugin only after the framework has checked the calling window's
// grants. handle() runs on the main thread and answers through inv.responder, at once or later
// (moving the invocation to a worker is fine; a responder dropped unanswered rejects).

#include <string_view>

#include "framework/app.hpp"
#include "framework/events.hpp"
#include "framework/invoke.hpp"
#include "framework/result.hpp"

namespace fw {

class App;

class Plugin {
  public:
    virtual ~Plugin() = default;

    // The command prefix without the colon: "fs", "dialog", "global-shortcut", …
    virtual std::string_view name() const = 0;

    // Runs once while the application is built, before the event loop starts, in the order the
    // plugins were added. An error fails the build.
    virtual Status init(App& app) {
        (void)app;
        return {};
    }

    // Whether `command` (the part after "<name>:") is one of this plugin's operations.
    virtual bool has_command(std::string_view command) const {
        (void)command;
        return false;
    }

    virtual void handle(Invocation inv) { inv.responder.reject("not supported"); }

    // Every run event, on the main thread, before the run-event handler sees it.
    virtual void on_event(App& app, const RunEvent& event) {
        (void)app;
        (void)event;
    }
};

}  // namespace fw
