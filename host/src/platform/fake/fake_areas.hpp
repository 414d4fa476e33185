// Fake windows and web views: what tests can see and drive.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake/call_log.hpp"
#include "platform/input.hpp"
#include "platform/launcher.hpp"
#include "platform/monitors.hpp"
#include "platform/webviews.hpp"
#include "platform/windows.hpp"

namespace plat::fake {

// A test reads this record through Windows::find(). The optional fields start empty, which keeps
// "nothing set" apart from a real value such as a zero size.
struct FakeWindow {
    WindowSpec spec;
    WindowState state;
    std::optional<Size> min_size;
    std::optional<Size> max_size;
    std::optional<Theme> theme;
    std::optional<Rgba> background;
    bool shadow = true;
    bool skip_taskbar = false;
    bool ignore_cursor_events = false;
    // Empty until set_caption_hook() is given a function. Calling an empty std::function throws,
    // so test it before the call.
    std::function<bool()> caption_hook;
};

// Keeps its windows as plain records in a map, with no window system behind them. Tests look at a
// record through find() and play the user's part through report() and the user_ methods.
class Windows final : public plat::Windows {
  public:
    explicit Windows(Platform& platform);

    void set_event_handler(WindowEventHandler handler) override;
    Result<WindowId> create(const WindowSpec& spec) override;
    Status destroy(WindowId id) override;
    bool exists(WindowId id) const override;
    Result<WindowState> state(WindowId id) const override;
    Status show(WindowId id) override;
    Status hide(WindowId id) override;
    Status focus(WindowId id) override;
    Status minimize(WindowId id) override;
    Status unminimize(WindowId id) override;
    Status maximize(WindowId id) override;
    Status unmaximize(WindowId id) override;
    Status center(WindowId id) override;
    Status set_title(WindowId id, const std::string& title) override;
    // The position is that of the outer corner while set_size() takes the inner area, so the two
    // together do not describe one rectangle.
    Status set_position(WindowId id, Point outer) override;
    Status set_size(WindowId id, Size inner) override;
    Status set_min_size(WindowId id, std::optional<Size> inner) override;
    Status set_max_size(WindowId id, std::optional<Size> inner) override;
    Status set_decorations(WindowId id, bool on) override;
    Status set_always_on_top(WindowId id, bool on) override;
    Status set_shadow(WindowId id, bool on) override;
    Status set_resizable(WindowId id, bool on) override;
    Status set_fullscreen(WindowId id, bool on) override;
    Status set_skip_taskbar(WindowId id, bool on) override;
    Status set_ignore_cursor_events(WindowId id, bool on) override;
    Status set_theme(WindowId id, std::optional<Theme> theme) override;
    Status set_background(WindowId id, std::optional<Rgba> color) override;
    Status start_dragging(WindowId id) override;
    // Returns nothing, unlike the setters around it, so the caller cannot learn from the call
    // whether the window exists.
    void set_caption_hook(WindowId id, std::function<bool()> hook) override;
    Status bring_to_front(WindowId id) override;
    Status set_default_icon(const Icon& icon) override;
    Theme system_theme() const override;

    // Test controls.
    const FakeWindow* find(WindowId id) const;
    // A reference to the member itself: it shows later changes and must not be kept longer than
    // this object.
    const std::optional<Icon>& default_icon() const { return default_icon_; }
    std::vector<WindowId> ids() const;
    // Reports an event as the window system would (queued to the loop, like a real one).
    void report(WindowId id, WindowEvent event);
    // The user presses the close button.
    void user_close(WindowId id) { report(id, CloseRequested{}); }
    // The user drags the window / its border.
    void user_move(WindowId id, Point outer);
    void user_resize(WindowId id, Size inner);
    // Changes the stored value and nothing else. No event goes out, so a test that wants the host
    // to react must also report one.
    void set_system_theme(Theme t) { system_theme_ = t; }
    // Like the theme, this is a bare store that sends no event.
    void set_scale_factor(double s) { scale_ = s; }
    // Makes the next create() fail with `error`.
    void fail_next_create(std::string error) { next_create_error_ = std::move(error); }

  private:
    Result<FakeWindow*> get(WindowId id, std::string_view op);
    // The template has no body in this header, so it can be used only in a source file that also
    // holds its definition.
    template <class Change>
    Status with(WindowId id, std::string_view op, Change&& change);
    void emit(WindowId id, WindowEvent event);
    void resync_outer(FakeWindow& w);

    // FakePlatform passes *this while its own members are still being built, so a constructor here
    // may rely only on areas declared above this one.
    Platform& platform_;
    WindowEventHandler handler_;
    // A std::map leaves its entries in place, so a pointer to one window stays good while others
    // come and go, and ends with its own entry.
    std::map<WindowId, FakeWindow> windows_;
    // Starting at 1 leaves out 0, the default sender in WebViews::request(). Popup ids start at
    // 0x10000, so the first 65535 windows cannot share an id with a popup.
    WindowId next_id_ = 1;
    Theme system_theme_ = Theme::light;
    std::optional<Icon> default_icon_;
    double scale_ = 1.0;
    // An optional rather than a plain string, so that a planned failure with an empty text still
    // counts as planned.
    std::optional<std::string> next_create_error_;
    // WebViews can reach the private map and emit(), so changing them can break code outside this
    // class.
    friend class WebViews;
};

// Arguments are a list of pairs, as call_function() takes them, which can hold their order and a
// repeated name where a map could not.
struct FakeScriptCall {
    std::string body;
    std::vector<std::pair<std::string, std::string>> args;
};

using DownloadAnswer = std::optional<std::optional<std::filesystem::path>>;

// What a test can read about one web view through WebViews::page().
struct FakePage {
    WebViewSpec spec;
    std::string url;
    // A page counts as visible from the start, whereas a fake popup starts hidden.
    bool visible = true;
    std::optional<Rgba> background;
    bool devtools_open = false;
    // Scripts and function calls have separate lists, so these lists alone do not tell in which
    // order the two kinds were mixed.
    std::vector<std::string> evaluated;
    std::vector<FakeScriptCall> calls;
};

// Pages are keyed by the id of their window. Windows calls attach() and detach(), so a page's life
// is tied to its window, and FakePlatform destroys its Windows before this object for the same
// reason.
class WebViews final : public plat::WebViews {
  public:
    explicit WebViews(Platform& platform);

    void set_handlers(WebViewHandlers handlers) override;
    Status set_data_directory(const std::filesystem::path& dir) override;
    Status register_scheme(const std::string& scheme,
                           std::function<SchemeResponse(const SchemeRequest&)> handler) override;
    Status enable_automation(std::function<std::optional<WindowId>()> create_view) override;
    // A std::function equals nullptr while it is empty, so the stored callback doubles as the flag
    // and no separate bool has to be kept in step.
    bool automation_enabled() const override { return automation_ != nullptr; }
    Status load_url(WindowId id, const std::string& url) override;
    Result<std::string> url(WindowId id) const override;
    Status reload(WindowId id) override;
    Status evaluate(WindowId id, const std::string& script, ScriptDone done) override;
    Status call_function(WindowId id, const std::string& body,
                         const std::vector<std::pair<std::string, std::string>>& args,
                         ScriptDone done) override;
    Status set_visible(WindowId id, bool visible) override;
    Result<bool> is_visible(WindowId id) const override;
    Status set_background(WindowId id, Rgba color) override;
    Status toggle_devtools(WindowId id) override;

    // Test controls.
    const FakePage* page(WindowId id) const;
    std::filesystem::path data_directory() const { return data_dir_; }
    // The page posts `body`; answers the slot the host's reply lands in (empty until it answers).
    std::shared_ptr<std::optional<std::string>> post_message(WindowId id, std::string body,
                                                             std::optional<std::string> uri = {});
    void finish_load(WindowId id);
    // The page (or the user) navigates; answers whether the host allowed it. A navigation the
    // host turns into a download is not made; its address joins downloads().
    bool navigate(WindowId id, const std::string& url, bool user_gesture = true);
    // One list for the whole object: an address does not tell which window it came from.
    const std::vector<std::string>& downloads() const { return downloads_; }
    // The engine asks where a download goes: the answer lands in the slot (empty until the host
    // answers; then a file, or nullopt for a cancel).
    std::shared_ptr<DownloadAnswer> ask_download_destination(WindowId id,
                                                             const DownloadRequest& request);
    // The engine reports the end of a download that was given a file.
    void finish_download(WindowId id, const std::filesystem::path& target, const Status& status);
    bool open_new_window(WindowId id, const std::string& url);
    Result<SchemeResponse> request(const std::string& uri, WindowId from = 0);
    // A POST with these headers and this body.
    Result<SchemeResponse> post(const std::string& uri, WindowId from,
                                std::vector<std::pair<std::string, std::string>> headers,
                                std::vector<std::uint8_t> body);
    // Makes evaluate/call_function of this window fail (as when the page is gone).
    void fail_scripts(WindowId id, bool fail) { failing_scripts_[id] = fail; }
    std::optional<WindowId> automation_create_view();

    // Called by fake::Windows.
    void attach(WindowId id, const WebViewSpec& spec);
    void detach(WindowId id);

  private:
    Result<FakePage*> get(WindowId id, std::string_view op);

    Platform& platform_;
    WebViewHandlers handlers_;
    std::map<WindowId, FakePage> pages_;
    std::filesystem::path data_dir_;
    // Keyed by scheme name, so a name has at most one handler at a time.
    std::map<std::string, std::function<SchemeResponse(const SchemeRequest&)>> schemes_;
    std::function<std::optional<WindowId>()> automation_;
    // Kept apart from the pages, so fail_scripts() also takes an id that has no page. An entry can
    // hold false, so look at its value and not just at whether it is there.
    std::map<WindowId, bool> failing_scripts_;
    std::vector<std::string> downloads_;
};

class Monitors final : public plat::Monitors {
  public:
    explicit Monitors(Platform& platform);
    std::vector<Monitor> all() const override;
    std::optional<Monitor> primary() const override;
    std::optional<Monitor> at_point(Point p) const override;
    std::optional<Monitor> of_window(WindowId id) const override;

    // Test controls: the first monitor is the primary one.
    void set(std::vector<Monitor> monitors) { monitors_ = std::move(monitors); }

  private:
    Platform& platform_;
    // The order matters: the front one is the primary, and point lookups take the first match. The
    // list may be empty, and then primary(), at_point() and of_window() answer nullopt.
    std::vector<Monitor> monitors_;
};

// A scripted cursor, buttons and keys. Reads and writes share one lock, so a test may change the
// state while another thread polls it.
class Input final : public plat::Input {
  public:
    explicit Input(Platform& platform);
    Result<Point> cursor_position() const override;
    bool button_down(MouseButton button) const override;
    bool key_down(VirtualKey key) const override;

    // The three setters change what later queries answer. They post nothing to the loop, so no
    // window hears of a move or a press.
    void set_cursor(Point p);
    void set_button(MouseButton b, bool down);
    void set_key(VirtualKey k, bool down);

  private:
    Platform& platform_;
    // Mutable because the const queries have to lock it too.
    mutable std::mutex mutex_;
    Point cursor_;
    // Holds just the buttons a test has set; one without an entry reads as up. The keys below work
    // the same way.
    std::map<MouseButton, bool> buttons_;
    std::map<VirtualKey, bool> keys_;
};

class Launcher final : public plat::Launcher {
  public:
    explicit Launcher(Platform& platform);
    Status open_uri(const std::string& uri) override;
    // Answers a copy, because a reference would be read after the lock is gone, while open_uri()
    // might be growing the list.
    std::vector<std::string> opened() const;

  private:
    Platform& platform_;
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
};

}  // namespace plat::fake
