/*
 * Keeps popup windows as records in memory and passes messages to their procedures. post() queues
 * a message and send() delivers one at once; posted messages and timer ticks both end in send().
 * Records are shared pointers, so one destroyed from inside its own procedure lives until that
 * call returns. Timers sit in two maps under the same key: one holds the loop's id, for
 * cancelling, the other a generation, which tells a running tick whether it is still wanted. The
 * text part records calls and paints nothing.
 */
#include <algorithm>
#include <cstdio>

#include "platform/fake/fake_popups.hpp"

namespace plat::fake {

namespace {

// Gives the form used in the log and in errors, such as "10,20 300x200" for position and size.
std::string rect_text(const Rect& r) {
    return std::to_string(r.position.x) + "," + std::to_string(r.position.y) + " " +
           std::to_string(r.size.width) + "x" + std::to_string(r.size.height);
}

Status missing(WindowId id) {
    return std::unexpected("no popup window " + std::to_string(id));
}

}  // namespace

Popups::Popups(Platform& platform) : platform_(platform) {}

std::shared_ptr<FakePopup> Popups::get(WindowId id) const {
    auto it = popups_.find(id);
    return it == popups_.end() ? nullptr : it->second;
}

Result<WindowId> Popups::create(const PopupSpec& spec, PopupProc proc) {
    // A planned failure comes before an id is used or a log line written, and is cleared so that
    // the next create() works.
    if (next_create_error_) {
        auto error = std::move(*next_create_error_);
        next_create_error_.reset();
        return std::unexpected(std::move(error));
    }
    const WindowId id = next_id_++;
    auto popup = std::make_shared<FakePopup>();
    popup->spec = spec;
    popup->proc = std::move(proc);
    popup->bounds = spec.bounds;
    popup->cursor = spec.cursor;
    popups_[id] = popup;
    calls_of(platform_).record("popups.create " + spec.class_name + " " + rect_text(spec.bounds));
    return id;
}

Status Popups::destroy(WindowId id) {
    auto popup = get(id);
    if (!popup)
        return missing(id);
    // The procedure may call destroy() again while it handles kDestroy. The nested call succeeds
    // and does nothing.
    if (popup->destroying)
        return {};
    popup->destroying = true;
    calls_of(platform_).record("popups.destroy " + std::to_string(id));
    // The record is still in the map at this point, so the procedure can query its window. Timers
    // are removed afterwards, which also catches any that it sets here.
    if (popup->proc)
        (void)popup->proc(id, {wm::kDestroy, 0, 0});
    for (auto it = timers_.begin(); it != timers_.end();) {
        // erase() invalidates the iterator it is given, so the walk goes on from the one it
        // returns.
        it = it->first.first == id ? timers_.erase(it) : std::next(it);
    }
    for (auto it = loop_timers_.begin(); it != loop_timers_.end();) {
        if (it->first.first == id) {
            platform_.loop().cancel_timer(it->second);
            it = loop_timers_.erase(it);
        } else {
            ++it;
        }
    }
    popups_.erase(id);
    return {};
}

bool Popups::exists(WindowId id) const {
    return get(id) != nullptr;
}

Result<std::vector<std::uint8_t>> Popups::set_content(WindowId id, Rect bounds,
                                                      std::vector<std::uint8_t> frame) {
    auto popup = get(id);
    if (!popup)
        return std::unexpected(missing(id).error());
    // Checked after the window lookup, so a call with an unknown id does not use up the planned
    // error.
    if (next_content_error_) {
        auto error = std::move(*next_content_error_);
        next_content_error_.reset();
        return std::unexpected(std::move(error));
    }
    // Four bytes a pixel: a 10x5 frame needs 200. A longer frame is accepted, and zero or negative
    // sizes are refused below whatever this product comes to.
    const auto expected = static_cast<std::size_t>(bounds.size.width) *
                          static_cast<std::size_t>(bounds.size.height) * 4;
    if (bounds.size.width <= 0 || bounds.size.height <= 0 || frame.size() < expected) {
        return std::unexpected("frame does not match " + rect_text(bounds));
    }
    popup->bounds = bounds;
    // The caller gets the former frame back; on the first push that is an empty vector.
    std::vector<std::uint8_t> previous = std::move(popup->content);
    popup->content = std::move(frame);
    ++popup->frames;
    calls_of(platform_).record("popups.set_content " + std::to_string(id) + " " +
                               rect_text(bounds));
    return previous;
}

Status Popups::set_bounds(WindowId id, Rect bounds) {
    auto popup = get(id);
    if (!popup)
        return missing(id);
    // The content is left alone, so until the next set_content() the stored frame may not match
    // the new size.
    popup->bounds = bounds;
    calls_of(platform_).record("popups.set_bounds " + std::to_string(id) + " " + rect_text(bounds));
    return {};
}

Status Popups::raise(WindowId id) {
    auto popup = get(id);
    if (!popup)
        return missing(id);
    // One counter serves all popups, so the latest raise has the highest number; 0 means never
    // raised.
    popup->raised = ++raise_counter_;
    calls_of(platform_).record("popups.raise " + std::to_string(id));
    return {};
}

Status Popups::show(WindowId id, bool activate) {
    auto popup = get(id);
    if (!popup)
        return missing(id);
    popup->visible = true;
    // Once set, the mark stays: neither hide() nor a later show without activation clears it.
    popup->activated = popup->activated || activate;
    calls_of(platform_).record("popups.show " + std::to_string(id) +
                               (activate ? " activate" : " no-activate"));
    return {};
}

Status Popups::hide(WindowId id) {
    auto popup = get(id);
    if (!popup)
        return missing(id);
    popup->visible = false;
    calls_of(platform_).record("popups.hide " + std::to_string(id));
    return {};
}

Status Popups::bring_to_front(WindowId id) {
    auto popup = get(id);
    if (!popup)
        return missing(id);
    // Visibility is not touched, so a hidden popup stays hidden.
    popup->activated = true;
    popup->raised = ++raise_counter_;
    calls_of(platform_).record("popups.bring_to_front " + std::to_string(id));
    return {};
}

Result<Point> Popups::client_to_screen(WindowId id, Point client) const {
    auto popup = get(id);
    if (!popup)
        return std::unexpected("no popup window " + std::to_string(id));
    // The client area is taken to start at the corner of the bounds: with bounds at 100,50, the
    // client point 5,7 becomes 105,57.
    return Point{popup->bounds.position.x + client.x, popup->bounds.position.y + client.y};
}

Status Popups::set_cursor(WindowId id, CursorShape shape) {
    auto popup = get(id);
    if (!popup)
        return missing(id);
    popup->cursor = shape;
    return {};
}

Status Popups::set_timer(WindowId id, std::uint64_t timer_id, std::chrono::milliseconds interval) {
    if (!get(id))
        return missing(id);
    const auto key = std::make_pair(id, timer_id);
    // Setting a timer under an id already in use replaces the old one.
    if (auto it = loop_timers_.find(key); it != loop_timers_.end()) {
        platform_.loop().cancel_timer(it->second);
    }
    // Cancelling cannot reach a timer whose tick is running, as the loop has taken it out of its
    // list. The new generation stops it instead: if the tick of generation 3 sets the timer again
    // as 4, the old tick finds 4 in the map and ends, leaving one timer.
    const std::uint64_t generation = ++generation_;
    timers_[key] = generation;
    auto current = [this, key, generation] {
        auto it = timers_.find(key);
        return it != timers_.end() && it->second == generation;
    };
    loop_timers_[key] = platform_.loop().add_timer(interval, [this, id, timer_id, current] {
        if (!current())
            return false;
        (void)send(id, {wm::kTimer, timer_id, 0});
        // Asked again because the procedure may have killed or replaced the timer, or destroyed
        // the window, during the message.
        return current();
    });
    calls_of(platform_).record("popups.set_timer " + std::to_string(id) + " " +
                               std::to_string(timer_id) + " " + std::to_string(interval.count()));
    return {};
}

void Popups::kill_timer(WindowId id, std::uint64_t timer_id) {
    const auto key = std::make_pair(id, timer_id);
    // Dropping the generation ends a tick that is running now; cancelling below stops one that
    // waits in the loop. An unknown timer id changes nothing.
    timers_.erase(key);
    if (auto it = loop_timers_.find(key); it != loop_timers_.end()) {
        platform_.loop().cancel_timer(it->second);
        loop_timers_.erase(it);
    }
}

Status Popups::post(WindowId id, PopupMessage message) {
    if (!get(id))
        return missing(id);
    // The window may be gone by the time the task runs, and then the message is dropped. The error
    // below covers just a loop that refuses the task.
    if (!platform_.loop().post([this, id, message] {
            if (exists(id))
                (void)send(id, message);
        })) {
        return std::unexpected("the event loop has stopped");
    }
    return {};
}

Status Popups::show_menu(WindowId id, Point screen, std::vector<MenuEntry> entries) {
    auto popup = get(id);
    if (!popup)
        return missing(id);
    // Replaces a menu that is already open and returns without waiting; the choice comes later
    // through choose_menu().
    popup->menu = std::move(entries);
    popup->menu_at = screen;
    calls_of(platform_).record("popups.show_menu " + std::to_string(id) + " " +
                               std::to_string(screen.x) + "," + std::to_string(screen.y));
    return {};
}

const FakePopup* Popups::find(WindowId id) const {
    // The pointer does not own the record, so do not keep it past the popup's destruction.
    return get(id).get();
}

std::vector<WindowId> Popups::ids() const {
    std::vector<WindowId> out;
    // Ids come in ascending order, which is the order of creation and not the stacking order.
    for (const auto& [id, popup] : popups_)
        out.push_back(id);
    return out;
}

std::optional<std::int64_t> Popups::send(WindowId id, PopupMessage message) {
    auto popup = get(id);  // keeps the procedure alive while it runs, even if it destroys
    if (!popup || !popup->proc)
        return std::nullopt;
    auto answer = popup->proc(id, message);
    // The default handling of kClose destroys the window. Any answer from the procedure, even 0,
    // prevents that.
    if (!answer && message.id == wm::kClose)
        (void)destroy(id);
    return answer;
}

void Popups::choose_menu(WindowId id, std::uint32_t command) {
    // The menu closes at once while the command waits in the queue, so the procedure finds no open
    // menu when it handles kCommand.
    if (auto popup = get(id))
        popup->menu.reset();
    (void)post(id, {wm::kCommand, command, 0});
}

std::vector<std::uint64_t> Popups::timers(WindowId id) const {
    std::vector<std::uint64_t> out;
    for (const auto& [key, generation] : timers_) {
        if (key.first == id)
            out.push_back(key.second);
    }
    return out;
}

Text::Text(Platform& platform) : platform_(platform) {}

Status Text::draw_centered(BgraCanvas canvas, Rect box, std::string_view text, Rgba color) {
    // A refused call is neither recorded nor logged.
    if (canvas.pixels == nullptr || canvas.width <= 0 || canvas.height <= 0) {
        return std::unexpected("no canvas");
    }
    calls_.push_back({box, std::string(text), color});
    // Room for "#", six digits and the closing zero: 255, 128, 0 gives "#ff8000". The log line
    // shows these three parts, while the recorded call keeps the whole colour.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", color.r, color.g, color.b);
    calls_of(platform_).record("text.draw_centered " + std::string(text) + " " + rect_text(box) +
                               " " + hex);
    return {};
}

}  // namespace plat::fake
