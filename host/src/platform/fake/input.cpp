/*
 * Answers cursor, button and key queries from values that tests have set, with every read and
 * write under one mutex.
 */
#include "platform/fake/fake_areas.hpp"

namespace plat::fake {

Input::Input(Platform& platform) : platform_(platform) {}

Result<Point> Input::cursor_position() const {
    // The cursor query is logged, but button and key polls are not. The log is written before this
    // object's lock is taken.
    calls_of(platform_).record("input.cursor_position");
    std::lock_guard lock(mutex_);
    return cursor_;
}

bool Input::button_down(MouseButton button) const {
    std::lock_guard lock(mutex_);
    auto it = buttons_.find(button);
    // A button that was never set counts as up. find() is used because operator[] would add an
    // entry and cannot be called on a const map.
    return it != buttons_.end() && it->second;
}

bool Input::key_down(VirtualKey key) const {
    std::lock_guard lock(mutex_);
    auto it = keys_.find(key);
    return it != keys_.end() && it->second;
}

void Input::set_cursor(Point p) {
    std::lock_guard lock(mutex_);
    cursor_ = p;
}

void Input::set_button(MouseButton b, bool down) {
    std::lock_guard lock(mutex_);
    buttons_[b] = down;
}

void Input::set_key(VirtualKey k, bool down) {
    std::lock_guard lock(mutex_);
    keys_[k] = down;
}

}  // namespace plat::fake
