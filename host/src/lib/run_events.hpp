// The run-event handler: exit events stop the back end; window events go to the web-view
// visibility, the focus wake-up and the project-window rule; the main window's close request
// quits everything; another window's close request is kept back once when its page holds it
// (close_hold.hpp).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.hpp"
#include "framework/events.hpp"

namespace lirn::lib {

struct RunEventOptions {
    // Clears every listener off the back end's port (tests replace it).
    std::function<void()> kill_port_listeners;
    // Native windows closed at quit before the web-view windows, in order.
    std::vector<std::function<void(const fw::App&)>> close_native_windows;
};

// The host's own options: the real port clearing and the native windows of quit_steps.cpp.
RunEventOptions host_run_event_options();

fw::RunEventHandler make_run_event_handler(RunEventOptions options);

// The handler installed by the start routine (host_run_event_options()).
void on_run_event(fw::App& app, fw::RunEvent& event);

// Labels of the web-view windows asked to close when the main window closes.
bool closes_at_quit(std::string_view label);

// Native windows closed at quit (quit_steps.cpp).
std::vector<std::function<void(const fw::App&)>> native_windows_closed_at_quit();

}  // namespace lirn::lib
