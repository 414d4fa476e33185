#pragma once
// The download-watch bridge: one thread, from the end of the set-up to the end of the process,
// that waits for the back end's health, reads its download-watch stream and acts on each
// detected download; 2 s after a stream ends it waits for health again and reconnects.

#include <chrono>
#include <functional>
#include <string>

#include "api_process/backend_trust.hpp"
#include "download_watch_notify/toast.hpp"
#include "framework/app.hpp"

namespace lirn::download_watch_notify {

// What the thread loop needs; the real one talks HTTP and sleeps, tests script it.
class BridgeLoopEnv {
  public:
    virtual ~BridgeLoopEnv() = default;
    // Whether what listens on the back end's port is ours to talk to, asked before every health
    // request (and so before every stream session).
    virtual api_process::BackendCheck backend_check() = 0;
    // One health request (2 s limit): true for status 200 exactly.
    virtual bool health_ok() = 0;
    // One stream session; answers why it ended.
    virtual std::string run_session() = 0;
    virtual void sleep_for(std::chrono::milliseconds pause) = 0;
};

// Tries the health request every second until it answers 200, sending it only to a back end that
// is ours. While the back end is refused it writes one log line for each new reason.
void wait_for_api_health(BridgeLoopEnv& env);

// One turn of the thread loop: health wait, stream session, its end logged, 2 s pause.
void bridge_round(BridgeLoopEnv& env);

// The thread's name as the system holds it ("lirn-download-watch-bridge" is cut to 15 bytes).
std::string bridge_thread_system_name();

// Starts the thread (detached; a failure to start it is dropped). `bring_forward` is what a click
// on a notification uses to put the main window in front.
void spawn_download_watch_bridge(const fw::App& app, BringForward bring_forward);

}  // namespace lirn::download_watch_notify
