/*
 * Hides the web view of certain windows while they are minimised and shows it again on restore.
 * Resize events drive it: each is compared with the remembered state of its label, and only a
 * change queues a call to the main thread. The memory is one map for the whole process, guarded by
 * its own mutex.
 */
#include "main_webview_visibility/visibility.hpp"

#include <map>
#include <mutex>

#include "framework/log.hpp"

namespace lirn::main_webview_visibility {
namespace {

struct HiddenLabels {
    std::mutex mutex;
    // The transparent comparison lets a string_view be looked up without building a string.
    std::map<std::string, bool, std::less<>> hidden;
};

HiddenLabels& hidden_webview_labels() {
    // Built on first use. The language makes this initialisation thread-safe.
    static HiddenLabels labels;
    return labels;
}

// The lock covers just the map access and is not held during calls on a window.
void store(const std::string& label, bool value) {
    auto& labels = hidden_webview_labels();
    std::lock_guard lock(labels.mutex);
    labels.hidden[label] = value;
}

long long elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 since)
        .count();
}

}  // namespace

bool hides_while_minimised(std::string_view label) {
    return label == "main" || label == "doc-center" || label.starts_with("notebook-");
}

bool hidden(std::string_view label) {
    auto& labels = hidden_webview_labels();
    std::lock_guard lock(labels.mutex);
    const auto it = labels.hidden.find(label);
    // A label that was never stored counts as visible.
    return it != labels.hidden.end() && it->second;
}

// The result tells whether the change was queued, not whether it was applied. A failure on the
// main thread is only logged.
bool set_webview_visible(const fw::WebviewWindow& window, const std::string& label, bool visible) {
    const auto requested = std::chrono::steady_clock::now();
    const fw::App app = window.app();
    // The change is applied on the main thread, after this event's handling.
    auto handed = app.run_on_main_thread([window, label, visible, requested] {
        // The elapsed time in both log lines runs from the request, so it includes the wait in the
        // main thread's queue.
        if (auto applied = window.set_webview_visible(visible); applied) {
            fw::log::info(kLogTarget,
                          "[focus-probe] set-is-visible label={} visible={} ok elapsedMs={}", label,
                          visible, elapsed_ms(requested));
        } else {
            fw::log::warn(
                kLogTarget,
                "[focus-probe] set-is-visible label={} visible={} failed: {} elapsedMs={}", label,
                visible, applied.error(), elapsed_ms(requested));
        }
    });
    if (!handed) {
        fw::log::warn(kLogTarget, "[focus-probe] set-is-visible with_webview label={} failed: {}",
                      label, handed.error());
        return false;
    }
    return true;
}

void on_window_resized_visibility(const fw::App& app, const std::string& label,
                                  const fw::WindowEvent& event) {
    const auto* resized = std::get_if<fw::window_event::Resized>(&event);
    if (resized == nullptr || !hides_while_minimised(label)) {
        return;
    }
    auto window = app.get_webview_window(label);
    if (!window) {
        return;
    }
    // Both sides must be zero: 0x600 does not count as minimised by size.
    const bool zero = resized->size.width == 0 && resized->size.height == 0;
    const auto reported = window->is_minimized();
    // Either sign is enough. When the query fails, the size alone decides.
    const bool minimised = (reported && *reported) || zero;
    const bool was_hidden = hidden(label);
    // With nothing stored, a resize to 0x0 queues the hide and stores true. A second 0x0 matches
    // neither branch. A later 800x600 that is not reported as minimised queues the show and stores
    // false.
    if (minimised && !was_hidden) {
        // The second query serves only the log line, so it is skipped when that level is off.
        if (fw::log::enabled(fw::log::Level::Info)) {
            const auto again = window->is_minimized();
            fw::log::info(kLogTarget,
                          "[focus-probe] resized-minimized label={} size={}x{} is_minimized={}",
                          label, resized->size.width, resized->size.height, again && *again);
        }
        // The state is stored only after a successful hand-over. After a refused one it stays as
        // it was, so the next resize event tries again.
        if (set_webview_visible(*window, label, false)) {
            store(label, true);
        }
    } else if (!minimised && was_hidden) {
        fw::log::info(kLogTarget, "[focus-probe] resized-restored label={} size={}x{}", label,
                      resized->size.width, resized->size.height);
        if (set_webview_visible(*window, label, true)) {
            store(label, false);
        }
    }
}

}  // namespace lirn::main_webview_visibility
