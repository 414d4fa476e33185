// The page of a main, document-centre, project or notebook window is told that its window gained
// the focus, through the DOM event `lirn-webview-wakeup` (the front end's keep-alive listens).
#pragma once

#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "framework/webview_window.hpp"

namespace lirn::lib {

inline constexpr std::string_view kWakeupScript =
    "window.dispatchEvent(new Event('lirn-webview-wakeup'))";

// `main`, `doc-center`, every "project-mode-" and "notebook-" label.
bool in_focus_group(std::string_view label);

// Starts the wake-up of the window's page on the async runtime; does not wait for it.
void schedule_webview_wakeup(const fw::App& app, const std::string& label);

// The wake-up itself, on the async runtime: queues the script's evaluation to the main thread
// without waiting for it, and logs how handing it to the web view went.
void dispatch_webview_wakeup(const fw::WebviewWindow& window, const std::string& label);

}  // namespace lirn::lib
