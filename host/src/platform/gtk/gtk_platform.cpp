/*
 * Runs the program's main loop and brings up the GTK backend. make_platform prepares the
 * environment, initialises GTK, insists on an X11 display and then builds GtkPlatform, whose
 * constructor creates the areas one by one. Work from other threads enters through Loop::post,
 * which queues it under mutex_ and has a single GLib source run it on the main thread. Timers and
 * termination signals are GLib sources on the same loop. quit ends all this: post starts refusing,
 * queued tasks are dropped and run returns the exit code.
 */
#include <glib-unix.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/child_processes.hpp"
#include "platform/clipboard.hpp"
#include "platform/desktop_windows.hpp"
#include "platform/dialogs.hpp"
#include "platform/global_shortcuts.hpp"
#include "platform/gtk/gtk_backend.hpp"
#include "platform/input.hpp"
#include "platform/launcher.hpp"
#include "platform/monitors.hpp"
#include "platform/notifications.hpp"
#include "platform/popups.hpp"
#include "platform/single_instance.hpp"
#include "platform/text.hpp"
#include "platform/webviews.hpp"

// After our headers: Xlib defines macros (Status, …) that clash with our names.
#include <gdk/gdkx.h>
#undef Status

namespace plat::gtk {

// The constructing thread is recorded as the main one, so the loop must be created on the thread
// that will call run.
Loop::Loop() : main_thread_(std::this_thread::get_id()) {}

Loop::~Loop() {
    // The signal sources carry a bare pointer to this loop and must not outlive it.
    for (guint id : signal_sources_) {
        g_source_remove(id);
    }
}

// Returns false, with the task discarded, once the loop has stopped. scheduled_ is true while a
// drain is pending, so three posts in a row add one source and run as one batch. The source is
// added after the lock is released, which keeps GLib's own locking out of mutex_.
bool Loop::post(std::function<void()> task) {
    bool schedule = false;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return false;
        }
        tasks_.push_back(std::move(task));
        if (!scheduled_) {
            scheduled_ = true;
            schedule = true;
        }
    }
    if (schedule) {
        // One idle source drains the whole queue, so tasks keep their order.
        g_idle_add_full(G_PRIORITY_DEFAULT, &Loop::drain, this, nullptr);
    }
    return true;
}

gboolean Loop::drain(gpointer self_ptr) {
    auto* self = static_cast<Loop*>(self_ptr);
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(self->mutex_);
        // Taking the whole queue at once lets tasks run without the lock, so a task may itself
        // call post. What it posts goes into the emptied queue and, as scheduled_ is false again,
        // gets a new drain.
        batch.swap(self->tasks_);
        self->scheduled_ = false;
    }
    for (auto& task : batch) {
        // Checked before each task because the previous one may have called quit; the rest of the
        // batch is then destroyed without running.
        if (self->stopped()) {
            break;
        }
        task();
    }
    return G_SOURCE_REMOVE;
}

namespace {

// State of one timer, owned by its GLib source and deleted by timer_free. live points at the
// loop's timers_.
struct TimerBox {
    std::function<bool()> tick;
    std::set<guint>* live;
    guint id = 0;
};

gboolean timer_tick(gpointer data) {
    auto* box = static_cast<TimerBox*>(data);
    return box->tick() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// GLib calls this however the source ends, whether tick returned false or cancel_timer removed it,
// so timers_ lists only running timers.
void timer_free(gpointer data) {
    auto* box = static_cast<TimerBox*>(data);
    box->live->erase(box->id);
    delete box;
}

}  // namespace

TimerId Loop::add_timer(std::chrono::milliseconds interval, std::function<bool()> tick) {
    auto* box = new TimerBox{std::move(tick), &timers_, 0};
    guint id = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(interval.count()),
                                  &timer_tick, box, &timer_free);
    // The id exists only after the source is added. Filling it in late works because timers are
    // added on the main thread, which cannot dispatch this one before returning to the loop.
    box->id = id;
    timers_.insert(id);
    return id;
}

void Loop::cancel_timer(TimerId id) {
    // A timer that has already ended is no longer in the set, so cancelling it does nothing;
    // g_source_remove would complain about an unknown id.
    if (timers_.contains(static_cast<guint>(id))) {
        g_source_remove(static_cast<guint>(id));
    }
}

int Loop::run() {
    {
        std::lock_guard lock(mutex_);
        // quit may come before run. Entering gtk_main then would wait for a quit that has already
        // happened.
        if (stopped_) {
            return exit_code_;
        }
    }
#ifdef LIRN_AUTOMATION
    start_main_loop_probe();
#endif
    gtk_main();
    drop_queue();
    std::lock_guard lock(mutex_);
    stopped_ = true;
    return exit_code_;
}

void Loop::drop_queue() {
    // The tasks are destroyed after the lock is released: destroying what they captured can run
    // code that calls post, which would deadlock on mutex_.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(tasks_);
    }
}

void Loop::quit(int code) {
    {
        std::lock_guard lock(mutex_);
        // Set before the queue is dropped, so that no task can be added behind the drop.
        stopped_ = true;
        exit_code_ = code;
    }
    drop_queue();
    // Level 0 means gtk_main is not running; run then sees stopped_ and returns at once.
    if (gtk_main_level() > 0) {
        gtk_main_quit();
    }
}

void Loop::set_terminate_handler(std::function<void()> handler) {
    terminate_ = std::move(handler);
    // The sources are added once; later calls only replace terminate_, which the lambda reads at
    // each signal. GLib calls it from the main loop and not inside the signal handler, so
    // terminate_ may do ordinary work.
    if (!signal_sources_.empty()) {
        return;
    }
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        signal_sources_.push_back(g_unix_signal_add(
            sig,
            [](gpointer self) -> gboolean {
                auto* loop = static_cast<Loop*>(self);
                if (loop->terminate_) {
                    loop->terminate_();
                }
                return G_SOURCE_CONTINUE;
            },
            this));
    }
}

bool Loop::is_main_thread() const {
    return std::this_thread::get_id() == main_thread_;
}

bool Loop::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

std::chrono::steady_clock::time_point Loop::now() const {
    return std::chrono::steady_clock::now();
}

GtkPlatform::GtkPlatform(Options options) : options_(options) {
    // Each factory receives a platform that is still being filled. The loop is ready, but the
    // accessor of an area made further down would dereference a null pointer.
    child_processes_ = make_child_processes(*this);
    clipboard_ = make_clipboard(*this);
    desktop_windows_ = make_desktop_windows(*this);
    dialogs_ = make_dialogs(*this);
    global_shortcuts_ = make_global_shortcuts(*this);
    input_ = make_input(*this);
    launcher_ = make_launcher(*this);
    monitors_ = make_monitors(*this);
    notifications_ = make_notifications(*this);
    popups_ = make_popups(*this);
    single_instance_ = make_single_instance(*this);
    text_ = make_text(*this);
    webviews_ = make_webviews(*this);
    windows_ = make_windows(*this);
}

GtkPlatform::~GtkPlatform() = default;

namespace {

bool has_gpu_render_node() {
    std::error_code error;
    // The error_code overloads turn a missing or unreadable /dev/dri into "no node" instead of an
    // exception. "renderD128" counts, "card0" does not.
    std::filesystem::directory_iterator entry("/dev/dri", error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        if (entry->path().filename().string().starts_with("renderD")) {
            return true;
        }
    }
    return false;
}

// Without a GPU render node, GL is emulated on the CPU, and WebKit's GPU painting through it
// holds each new page's first frames for a few hundred ms; its own CPU painting is the faster
// path there. Set before GTK starts any thread and before the first web process; a value the
// user set is kept.
void prefer_cpu_painting_without_gpu() {
    if (!has_gpu_render_node()) {
        setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
    }
}

}  // namespace

Result<std::shared_ptr<Platform>> make_platform(const Options& options) {
    prefer_cpu_painting_without_gpu();
    // The command line is not GTK's to read: nothing the user passes changes the program.
    if (!gtk_init_check(nullptr, nullptr)) {
        return std::unexpected(std::string("cannot open the display (is DISPLAY set?)"));
    }
    // GTK may have opened another kind of display, such as Wayland, where the X11 calls of this
    // backend cannot work.
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
        return std::unexpected(std::string("the display is not an X11 display"));
    }
    std::shared_ptr<Platform> p = std::make_shared<GtkPlatform>(options);
    return p;
}

guint32 server_time(GtkWidget* window) {
    // A widget that is not realized has no GdkWindow yet, and GDK_CURRENT_TIME stands in for the
    // timestamp.
    GdkWindow* gdk = gtk_widget_get_window(window);
    if (gdk != nullptr && GDK_IS_X11_WINDOW(gdk)) {
        return gdk_x11_get_server_time(gdk);
    }
    return GDK_CURRENT_TIME;
}

}  // namespace plat::gtk
