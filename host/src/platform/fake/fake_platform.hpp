// The in-memory backend for unit tests: a main loop stepped by hand with a manual clock, windows
// with geometry and state, web views that record what was asked of them, a scriptable cursor,
// buttons and keys. Every call to an area is written to the call log ("windows.show 1", …). The
// accessors return the fake classes, so tests reach the test controls directly:
// platform->windows().user_close(id).
#pragma once

#include <memory>

#include "platform/fake/call_log.hpp"
#include "platform/fake/child_processes.hpp"
#include "platform/fake/clipboard.hpp"
#include "platform/fake/desktop_windows.hpp"
#include "platform/fake/dialogs.hpp"
#include "platform/fake/fake_areas.hpp"
#include "platform/fake/fake_popups.hpp"
#include "platform/fake/global_shortcuts.hpp"
#include "platform/fake/loop.hpp"
#include "platform/fake/notifications.hpp"
#include "platform/fake/single_instance.hpp"
#include "platform/platform.hpp"

namespace plat::fake {

class FakePlatform final : public Platform {
  public:
    FakePlatform() = default;
    Loop& loop() override { return loop_; }
    Loop& fake_loop() { return loop_; }
    CallLog& calls() { return calls_; }

    fake::ChildProcesses& child_processes() override { return child_processes_; }
    fake::Clipboard& clipboard() override { return clipboard_; }
    fake::DesktopWindows& desktop_windows() override { return desktop_windows_; }
    fake::Dialogs& dialogs() override { return dialogs_; }
    fake::GlobalShortcuts& global_shortcuts() override { return global_shortcuts_; }
    fake::Input& input() override { return input_; }
    fake::Launcher& launcher() override { return launcher_; }
    fake::Monitors& monitors() override { return monitors_; }
    fake::Notifications& notifications() override { return notifications_; }
    fake::Popups& popups() override { return popups_; }
    fake::SingleInstance& single_instance() override { return single_instance_; }
    fake::Text& text() override { return text_; }
    fake::WebViews& webviews() override { return webviews_; }
    fake::Windows& windows() override { return windows_; }

  private:
    // Made in this order and destroyed in the reverse one: windows go before the web views and
    // popups they use, and every area before the loop and the call log.
    Loop loop_;
    CallLog calls_;
    fake::ChildProcesses child_processes_{*this};
    fake::Clipboard clipboard_{*this};
    fake::DesktopWindows desktop_windows_{*this};
    fake::Dialogs dialogs_{*this};
    fake::GlobalShortcuts global_shortcuts_{*this};
    fake::Input input_{*this};
    fake::Launcher launcher_{*this};
    fake::Monitors monitors_{*this};
    fake::Notifications notifications_{*this};
    fake::Popups popups_{*this};
    fake::SingleInstance single_instance_{*this};
    fake::Text text_{*this};
    fake::WebViews webviews_{*this};
    fake::Windows windows_{*this};
};

std::shared_ptr<FakePlatform> make_platform();

}  // namespace plat::fake
