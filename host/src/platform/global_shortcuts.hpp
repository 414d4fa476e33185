// System-wide keyboard shortcuts, delivered whichever program has the focus.
#pragma once

#include <functional>
#include <string>

#include "platform/types.hpp"

namespace plat {

namespace modifier {
inline constexpr unsigned shift = 1;
inline constexpr unsigned control = 2;
inline constexpr unsigned alt = 4;
inline constexpr unsigned super = 8;
}  // namespace modifier

// A key with modifiers. `key` is a key name: "A".."Z", "0".."9", "F1".."F24", "Space", "Enter",
// "Escape", "Tab", "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown", "Up",
// "Down", "Left", "Right", "PrintScreen", "Minus", "Equal", "Comma", "Period", "Slash",
// "Backslash", "Semicolon", "Quote", "BracketLeft", "BracketRight", "Backquote".
struct Hotkey {
    unsigned modifiers = 0;
    std::string key;
    friend bool operator==(const Hotkey&, const Hotkey&) = default;
};

class GlobalShortcuts {
  public:
    using Handler = std::function<void(int id, bool pressed)>;

    virtual ~GlobalShortcuts() = default;
    // Main thread only. The handler runs on the main thread for every press and release.
    virtual void set_handler(Handler handler) = 0;
    // Main thread only. Takes the key for this process under `id`. A key that another program has
    // already taken is an error, and nothing is kept.
    virtual Status grab(int id, const Hotkey& hotkey) = 0;
    virtual Status ungrab(int id) = 0;
};

}  // namespace plat
