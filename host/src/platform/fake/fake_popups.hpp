// The fake backend's popup windows and text drawing: what tests can see and drive.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake/call_log.hpp"
#include "platform/popups.hpp"
#include "platform/text.hpp"

namespace plat::fake {

struct FakePopup {
    PopupSpec spec;
    PopupProc proc;
    Rect bounds;
    bool visible = false;
    bool activated = false;  // shown with activation or brought to the front
    CursorShape cursor = CursorShape::arrow;
    std::vector<std::uint8_t> content;           // the last frame, premultiplied BGRA
    int frames = 0;                              // how many frames were pushed
    std::optional<std::vector<MenuEntry>> menu;  // the open context menu
    Point menu_at;
    int raised = 0;  // the order in which windows were last raised (higher is on top)
    bool destroying = false;
};

class Popups final : public plat::Popups {
  public:
    explicit Popups(Platform& platform);

    Result<WindowId> create(const PopupSpec& spec, PopupProc proc) override;
    Status destroy(WindowId id) override;
    bool exists(WindowId id) const override;
    Result<std::vector<std::uint8_t>> set_content(WindowId id, Rect bounds,
                                                  std::vector<std::uint8_t> frame) override;
    Status set_bounds(WindowId id, Rect bounds) override;
    Status raise(WindowId id) override;
    Status show(WindowId id, bool activate) override;
    Status hide(WindowId id) override;
    Status bring_to_front(WindowId id) override;
    Result<Point> client_to_screen(WindowId id, Point client) const override;
    Status set_cursor(WindowId id, CursorShape shape) override;
    Status set_timer(WindowId id, std::uint64_t timer_id,
                     std::chrono::milliseconds interval) override;
    void kill_timer(WindowId id, std::uint64_t timer_id) override;
    Status post(WindowId id, PopupMessage message) override;
    Status show_menu(WindowId id, Point screen, std::vector<MenuEntry> entries) override;

    // Test controls.
    const FakePopup* find(WindowId id) const;
    std::vector<WindowId> ids() const;
    // Delivers a message as the window system would, synchronously; answers the procedure's
    // result (the default handling applies when it answers nullopt).
    std::optional<std::int64_t> send(WindowId id, PopupMessage message);
    // The user picks a menu entry (0: dismisses the menu); the choice arrives as a posted kCommand.
    void choose_menu(WindowId id, std::uint32_t command);
    // Running timers of a window, by timer id.
    std::vector<std::uint64_t> timers(WindowId id) const;
    // Makes the next create() or set_content() fail with `error`.
    void fail_next_create(std::string error) { next_create_error_ = std::move(error); }
    void fail_next_content(std::string error) { next_content_error_ = std::move(error); }

  private:
    std::shared_ptr<FakePopup> get(WindowId id) const;

    Platform& platform_;
    std::map<WindowId, std::shared_ptr<FakePopup>> popups_;
    // (window, timer id) → generation; a tick of an older generation stops itself.
    std::map<std::pair<WindowId, std::uint64_t>, std::uint64_t> timers_;
    std::map<std::pair<WindowId, std::uint64_t>, TimerId> loop_timers_;
    std::uint64_t generation_ = 0;
    WindowId next_id_ = 0x10000;  // apart from the ids of web-view windows
    int raise_counter_ = 0;
    std::optional<std::string> next_create_error_;
    std::optional<std::string> next_content_error_;
};

struct TextCall {
    Rect box;
    std::string text;
    Rgba color;
};

class Text final : public plat::Text {
  public:
    explicit Text(Platform& platform);
    Status draw_centered(BgraCanvas canvas, Rect box, std::string_view text, Rgba color) override;
    std::vector<TextCall> calls() const { return calls_; }

  private:
    Platform& platform_;
    std::vector<TextCall> calls_;
};

}  // namespace plat::fake
