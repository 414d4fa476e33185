// Putting a window in front of the user even while another program holds the foreground: the
// `focus_main_window` command, a second start of the program, a click on a download notification.
#pragma once

#include "framework/app.hpp"
#include "framework/webview_window.hpp"

namespace lirn::lib {

// Restores, shows, raises, activates and focuses the window. Answers the framework's error when
// the window is gone or the final focus fails; the steps in between never stop the sequence.
fw::Status bring_window_to_front(const fw::WebviewWindow& window);

// bring_window_to_front for callers that do not look at the outcome (a notification's click).
void bring_forward(const fw::WebviewWindow& window);

// The same for the window `main`; "main window not found" when there is none.
fw::Status bring_main_window_to_front(const fw::App& app);

// A second start of the program was handed over: brings the main window forward and logs it.
void on_second_instance(const fw::App& app);

}  // namespace lirn::lib
