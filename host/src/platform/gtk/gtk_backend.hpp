// Internals of the GTK backend shared by the files of platform/gtk/ (and only by them).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/gtk/gtk_platform.hpp"
#include "platform/main_loop.hpp"
#include "platform/platform.hpp"
#include "platform/windows.hpp"

namespace plat::gtk {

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

  private:
    Options options_;
    Loop loop_;
};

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
