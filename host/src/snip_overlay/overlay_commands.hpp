#pragma once
// The overlay commands. Each runs as a task on the async runtime and hands its window work to the
// main thread; snip_overlay_start waits there until the overlay is open (the user's choice arrives
// later as the event "snip-overlay-native-result").
#include "framework/app.hpp"
#include "framework/result.hpp"

namespace lirn::snip_overlay {

// `args`: the call's arguments object ({ args: SnipOverlayStartArgs }); `caller`: the calling
// window, whose staged bytes an "imageRef" names. An "imageSessionId" makes the command read the
// session's image from the back end on its worker. Answers null.
fw::Result<fw::Json> snip_overlay_start(const fw::App& app, fw::Json& args,
                                        const fw::WebviewWindow& caller);
fw::Result<fw::Json> snip_overlay_cancel(const fw::App& app);

}  // namespace lirn::snip_overlay
