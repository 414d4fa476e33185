/*
 * Keeps hotkey grabs by id and plays key presses back: grab() refuses a key that a test marked as
 * taken, and press() finds a matching grab and queues the handler calls on the loop.
 */
#include "platform/fake/global_shortcuts.hpp"

#include <algorithm>

#include "platform/fake/fake_platform.hpp"

namespace plat::fake {

Status GlobalShortcuts::grab(int id, const Hotkey& hotkey) {
    calls_of(platform_).record("global_shortcuts.grab " + std::to_string(id) + " " + hotkey.key);
    if (std::find(taken_.begin(), taken_.end(), hotkey) != taken_.end()) {
        return std::unexpected("the shortcut is already taken by another program");
    }
    // A second grab under the same id replaces the first.
    grabs_[id] = hotkey;
    return {};
}

Status GlobalShortcuts::ungrab(int id) {
    calls_of(platform_).record("global_shortcuts.ungrab " + std::to_string(id));
    grabs_.erase(id);
    return {};
}

bool GlobalShortcuts::press(const Hotkey& hotkey) {
    for (const auto& [id, grabbed] : grabs_) {
        if (grabbed == hotkey) {
            // If two ids hold the same hotkey, the lower one wins, since the map is walked in id
            // order and the search ends here.
            const int matched = id;
            platform_.loop().post([this, matched] {
                if (handler_)
                    handler_(matched, true);
            });
            // The release is a task of its own, queued before the press has run, so anything the
            // press handler posts comes after it. The handler is looked up when each task runs,
            // not when the key is pressed.
            platform_.loop().post([this, matched] {
                if (handler_)
                    handler_(matched, false);
            });
            return true;
        }
    }
    return false;
}

}  // namespace plat::fake
