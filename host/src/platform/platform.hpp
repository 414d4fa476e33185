// The operating system behind one interface.
//
// A Platform is a backend (GtkPlatform for the real desktop, FakePlatform for tests) that owns one
// object per area of the operating system (windows, web views, monitors, input, …) and hands them
// out through its accessors: platform.windows().show(id). Adding an area takes:
//
//   platform/<area>.hpp        the abstract class (namespace plat) and one accessor below
//   platform/gtk/<area>.cpp    its GTK implementation, made by GtkPlatform
//   platform/fake/<area>.cpp   its in-memory implementation, a member of FakePlatform
//
// A backend without the area fails to compile. Areas are made with their Platform (on the main
// thread) and live as long as it.
#pragma once

#include "platform/main_loop.hpp"

namespace plat {

class ChildProcesses;
class Clipboard;
class DesktopWindows;
class Dialogs;
class GlobalShortcuts;
class Input;
class Launcher;
class Monitors;
class Notifications;
class Popups;
class SingleInstance;
class Text;
class WebViews;
class Windows;

class Platform {
  public:
    Platform() = default;
    virtual ~Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    virtual MainLoop& loop() = 0;
    virtual ChildProcesses& child_processes() = 0;
    virtual Clipboard& clipboard() = 0;
    virtual DesktopWindows& desktop_windows() = 0;
    virtual Dialogs& dialogs() = 0;
    virtual GlobalShortcuts& global_shortcuts() = 0;
    virtual Input& input() = 0;
    virtual Launcher& launcher() = 0;
    virtual Monitors& monitors() = 0;
    virtual Notifications& notifications() = 0;
    virtual Popups& popups() = 0;
    virtual SingleInstance& single_instance() = 0;
    virtual Text& text() = 0;
    virtual WebViews& webviews() = 0;
    virtual Windows& windows() = 0;
};

}  // namespace plat
