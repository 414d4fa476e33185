#pragma once
// The pin commands. Each runs as a task on the async runtime and hands its window work to the main
// thread; snip_pin_show waits there for the new pin's id.
#include "framework/app.hpp"
#include "framework/result.hpp"

namespace lirn::snip_pin {

// `args`: the call's arguments object ({ args: SnipPinShowArgs }). Answers the pin id.
fw::Result<fw::Json> snip_pin_show(const fw::App& app, fw::Json& args);
fw::Result<fw::Json> snip_pin_close_all(const fw::App& app);
// `args`: { hidden: boolean }.
fw::Result<fw::Json> snip_pin_set_hidden_for_capture(const fw::App& app, const fw::Json& args);

// "无法切换到主线程: {}" and the text of a closed result channel, shared with the overlay commands.
std::string main_thread_unreachable(std::string_view framework_error);
inline constexpr std::string_view kClosedChannel = "receiving on a closed channel";

}  // namespace lirn::snip_pin
