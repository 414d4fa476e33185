// The web views of the main window, the document centre and the notebook windows are made
// invisible while their window is minimised and visible again when it comes back. A process-wide
// map remembers which labels this has hidden.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "framework/events.hpp"
#include "framework/webview_window.hpp"

namespace lirn::main_webview_visibility {

inline constexpr std::string_view kLogTarget = "app_lib::main_webview_visibility";

// `main`, `doc-center` and every "notebook-" label.
bool hides_while_minimised(std::string_view label);

// Whether this mechanism has hidden the label's web view (false when never seen).
bool hidden(std::string_view label);

// Called for every window event: on a resize, hands a hide request to a minimised window's web
// view and a show request to a restored one, once per change.
void on_window_resized_visibility(const fw::App& app, const std::string& label,
                                  const fw::WindowEvent& event);

// Hands the visibility change to the web view (carried out later on the main thread); answers
// whether it could be handed over.
bool set_webview_visible(const fw::WebviewWindow& window, const std::string& label, bool visible);

}  // namespace lirn::main_webview_visibility
