// Internals of the GTK backend shared by the files of platform/gtk/ (and only by them).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/gtk/gtk_platform.hpp"
#include "platform/main_loop.hpp"
#include "platform/platform.hpp"
#include "platform/windows.hpp"

namespace plat::gtk {

#ifdef LIRN_AUTOMATION
// Test builds: when LIRN_MAIN_LOOP_PROBE names a file, ticks of a 4 ms timer are written there.
void start_main_loop_probe();
#endif

class Loop final : public MainLoop {
  public:
    Loop();
    ~Loop() override;
    bool post(std::function<void()> task) override;
    TimerId add_timer(std::chrono::milliseconds interval, std::function<bool()> tick) override;
    void cancel_timer(TimerId id) override;
    int run() override;
    void quit(int code) override;
    void set_terminate_handler(std::function<void()> handler) override;
    bool is_main_thread() const override;
    bool stopped() const override;
    std::chrono::steady_clock::time_point now() const override;

  private:
    static gboolean drain(gpointer self);
    void drop_queue();

    mutable std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool scheduled_ = false;
    bool stopped_ = false;
    int exit_code_ = 0;
    std::thread::id main_thread_;
    std::set<guint> timers_;  // main thread only
    std::function<void()> terminate_;
    std::vector<guint> signal_sources_;
};

class GtkPlatform final : public Platform {
  public:
    explicit GtkPlatform(Options options);
    ~GtkPlatform() override;
    MainLoop& loop() override { return loop_; }
    const Options& options() const { return options_; }

    plat::ChildProcesses& child_processes() override { return *child_processes_; }
    plat::Clipboard& clipboard() override { return *clipboard_; }
    plat::DesktopWindows& desktop_windows() override { return *desktop_windows_; }
    plat::Dialogs& dialogs() override { return *dialogs_; }
    plat::GlobalShortcuts& global_shortcuts() override { return *global_shortcuts_; }
    plat::Input& input() override { return *input_; }
    plat::Launcher& launcher() override { return *launcher_; }
    plat::Monitors& monitors() override { return *monitors_; }
    plat::Notifications& notifications() override { return *notifications_; }
    plat::Popups& popups() override { return *popups_; }
    plat::SingleInstance& single_instance() override { return *single_instance_; }
    plat::Text& text() override { return *text_; }
    plat::WebViews& webviews() override { return *webviews_; }
    plat::Windows& windows() override { return *windows_; }

  private:
    Options options_;
    Loop loop_;
    // Made in this order by the constructor and destroyed in the reverse one: windows go before
    // the web views and popups they use, and every area before the loop.
    std::unique_ptr<plat::ChildProcesses> child_processes_;
    std::unique_ptr<plat::Clipboard> clipboard_;
    std::unique_ptr<plat::DesktopWindows> desktop_windows_;
    std::unique_ptr<plat::Dialogs> dialogs_;
    std::unique_ptr<plat::GlobalShortcuts> global_shortcuts_;
    std::unique_ptr<plat::Input> input_;
    std::unique_ptr<plat::Launcher> launcher_;
    std::unique_ptr<plat::Monitors> monitors_;
    std::unique_ptr<plat::Notifications> notifications_;
    std::unique_ptr<plat::Popups> popups_;
    std::unique_ptr<plat::SingleInstance> single_instance_;
    std::unique_ptr<plat::Text> text_;
    std::unique_ptr<plat::WebViews> webviews_;
    std::unique_ptr<plat::Windows> windows_;
};

// The areas' implementations, one per file of platform/gtk/.
std::unique_ptr<plat::ChildProcesses> make_child_processes(Platform& platform);
std::unique_ptr<plat::Clipboard> make_clipboard(Platform& platform);
std::unique_ptr<plat::DesktopWindows> make_desktop_windows(Platform& platform);
std::unique_ptr<plat::Dialogs> make_dialogs(Platform& platform);
std::unique_ptr<plat::GlobalShortcuts> make_global_shortcuts(Platform& platform);
std::unique_ptr<plat::Input> make_input(Platform& platform);
std::unique_ptr<plat::Launcher> make_launcher(Platform& platform);
std::unique_ptr<plat::Monitors> make_monitors(Platform& platform);
std::unique_ptr<plat::Notifications> make_notifications(Platform& platform);
std::unique_ptr<plat::Popups> make_popups(Platform& platform);
std::unique_ptr<plat::SingleInstance> make_single_instance(Platform& platform);
std::unique_ptr<plat::Text> make_text(Platform& platform);
std::unique_ptr<plat::WebViews> make_webviews(Platform& platform);
std::unique_ptr<plat::Windows> make_windows(Platform& platform);

// The GtkWindow and the web view of a window made by the Windows area (null when it has none), for
// other areas that need them (a dialog's parent, …).
GtkWindow* native_window(Platform& platform, WindowId id);
WebKitWebView* native_webview(Platform& platform, WindowId id);

// Made by the WebViews area for the Windows area: the web view of window `id` (main thread).
WebKitWebView* create_webview(Platform& platform, WindowId id, const plat::WebViewSpec& spec);
void forget_webview(Platform& platform, WindowId id);

// The X server's current time for a window (focus requests need a fresh timestamp).
guint32 server_time(GtkWidget* window);

}  // namespace plat::gtk
