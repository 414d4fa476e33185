/*
 * Checks the capture report, the focus probe and the hotkey without a real desktop. Where a whole
 * dump is tested, a fake platform supplies the windows, grabs and buttons, and CapturedLog
 * installs a LineSink, so that both the returned report and the written lines can be compared. The
 * text forms, the suspect rule and the key polling are called directly with fixed input.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "debug_capture/capture_report.hpp"
#include "debug_capture/focus_probe.hpp"
#include "debug_capture/hotkey.hpp"
#include "framework/log.hpp"
#include "platform/fake/fake_platform.hpp"

namespace lirn::debug_capture {
namespace {

class LineSink final : public fw::log::Sink {
  public:
    void write(const fw::log::Record& record) override {
        // Target and message are joined into a string of the sink's own, so a line can still be
        // read after the write call has ended.
        lines.push_back(std::string(record.target) + " " + std::string(record.message));
    }
    std::vector<std::string> lines;
};

// Installs the sink for one scope. The destructor also runs when a failed ASSERT leaves the test
// early, so later tests don't write into this sink.
struct CapturedLog {
    std::shared_ptr<LineSink> sink = std::make_shared<LineSink>();
    CapturedLog() { fw::log::set_sink(sink); }
    ~CapturedLog() { fw::log::set_sink(nullptr); }
};

plat::NativeWindowInfo window(plat::NativeWindow handle, std::string class_name, std::string title,
                              plat::Size size) {
    plat::NativeWindowInfo w;
    w.handle = handle;
    w.class_name = std::move(class_name);
    w.title = std::move(title);
    w.visible = true;
    // The negative x stands for a window that begins left of the screen's origin; the report must
    // keep the sign.
    w.frame = {{-10, 20}, size};
    return w;
}

TEST(FocusProbeTest, PageTextCannotBreakOrForgeLines) {
    EXPECT_EQ(focus_probe_line("js-tick", ""), "[focus-probe] js-tick");
    EXPECT_EQ(focus_probe_line("js-focus-gain", "seq=1 | x"),
              "[focus-probe] js-focus-gain | seq=1 | x");
    // The line feed must come out as a backslash and an n, which keeps the forged prefix inside
    // the same log line.
    EXPECT_EQ(focus_probe_line("a", "x\n[main-drag] forged"),
              "[focus-probe] a | x\\n[main-drag] forged");
    CapturedLog log;
    debug_focus_probe("js-tick", "n=1");
    // ASSERT rather than EXPECT, because the next line indexes the vector and must not run when it
    // is empty.
    ASSERT_EQ(log.sink->lines.size(), 1u);
    EXPECT_EQ(log.sink->lines[0], "app_lib::debug_capture [focus-probe] js-tick | n=1");
}

TEST(CaptureReportTest, ValueForms) {
    EXPECT_EQ(hex_handle(0), "0x0");
    EXPECT_EQ(hex_handle(0x1A2b0), "0x1A2B0");
    EXPECT_EQ(quoted_text("截图 \"a\" \\ \n\r\t"), "\"截图 \\\"a\\\" \\\\ \\n\\r\\t\"");
    // The length 4 is needed: built from the pointer alone, the string would end at the NUL after
    // "a". The four bytes are a, NUL, b and 0x1B.
    EXPECT_EQ(quoted_text(std::string("a\0b\x1b", 4)), "\"a\\0b\\u{1b}\"");
}

// The cases come close to each other on purpose. The engine's classes stay unsuspected even when
// topmost or layered. A layered window of 1000 by 800 is a suspect and one of 999 by 800 is not,
// unless its title tells. A telling title or the topmost flag is enough at 10 by 10, while a plain
// window of 1120 by 700 passes.
TEST(CaptureReportTest, SuspectTest) {
    struct Case {
        const char* class_name;
        const char* title;
        int width, height;
        bool topmost, layered, suspect;
    };
    for (const auto& c : {
             Case{"Chrome_WidgetWin_1", "", 100, 100, true, false, false},
             Case{"WebKitWebView", "snip", 100, 100, true, true, false},
             Case{"Lirn", "", 1000, 800, false, true, true},
             Case{"Lirn", "", 999, 800, false, true, false},
             Case{"Lirn", "Snipping Tool", 999, 800, false, true, true},
             Case{"Lirn", "截图", 10, 10, false, false, true},
             Case{"Lirn", "pin", 10, 10, true, false, true},
             Case{"Lirn", "Lirn 助手", 1120, 700, false, false, false},
         }) {
        CaptureWindowRecord r;
        r.className = c.class_name;
        r.title = c.title;
        r.width = c.width;
        r.height = c.height;
        r.topmost = c.topmost;
        r.layered = c.layered;
        EXPECT_EQ(classify_capture_window(r), c.suspect) << c.class_name << " " << c.title;
    }
}

// One thin side is enough to leave a window out: 1 by 500 and 500 by 1 both go, and 2 by 2 is the
// smallest size kept here.
TEST(CaptureReportTest, WindowsOfOnePixelOrLessAreLeftOut) {
    auto platform = plat::fake::make_platform();
    platform->desktop_windows().set_own_windows({
        window(0x2C00001, "Lirn", "wide", {1, 500}),
        window(0x2C00002, "Lirn", "high", {500, 1}),
        window(0x2C00003, "Lirn", "empty", {0, 0}),
        window(0x2C00004, "Lirn", "small", {2, 2}),
    });
    CapturedLog log;
    auto report = dump_mouse_capture(*platform, "invoke", false, false);
    ASSERT_EQ(report.windows.size(), 1u);
    EXPECT_EQ(report.windows[0].title, "small");
}

TEST(CaptureReportTest, ReportFromTheWindowListAndItsLogLines) {
    auto platform = plat::fake::make_platform();
    auto& desktop = platform->desktop_windows();
    auto pin = window(0x2C00003, "Lirn", "pin \"1\"", {300, 200});
    // Topmost makes the pin the one suspect; the main window is neither topmost nor layered.
    pin.topmost = true;
    desktop.set_own_windows({window(0x2C00001, "Lirn", "Lirn 助手", {1120, 700}), pin});
    desktop.set_own_pointer_grab(0x2C00001);
    desktop.set_grabs({true, true, false, 0x2C00001});
    platform->input().set_button(plat::MouseButton::left, true);

    CapturedLog log;
    // With release and Escape both off, this dump must leave the grab in place and type no key.
    // The second dump below depends on that grab still being there.
    auto report = dump_mouse_capture(*platform, "invoke", false, false);
    EXPECT_EQ(report.captureHwnd, "0x2C00001");
    EXPECT_FALSE(report.captureReleased);
    EXPECT_TRUE(report.leftDown);
    ASSERT_EQ(report.windows.size(), 2u);
    ASSERT_EQ(report.suspects.size(), 1u);
    EXPECT_EQ(report.suspects[0].title, "pin \"1\"");
    const auto json = serialize_report(report);
    EXPECT_EQ(json["windows"][1]["title"], "pin \"1\"");
    EXPECT_EQ(json["windows"][0]["left"], -10);
    EXPECT_EQ(json["suspects"][0]["hwnd"], "0x2C00003");
    EXPECT_TRUE(desktop.taps().empty());

    // A reference to the sink's vector, so after the clear below it shows the second dump's lines.
    const auto& lines = log.sink->lines;
    ASSERT_EQ(lines.size(), 6u);  // reason, SYS, GUI, two WIN, one SUSPECT
    EXPECT_EQ(lines[0],
              "app_lib::debug_capture::win [drag-debug] reason=invoke capture=0x2C00001 "
              "released=false leftDown=true windows=2 suspects=1");
    EXPECT_NE(lines[2].find("flags=0x2 inMoveSize=true"), std::string::npos) << lines[2];
    // The quotes in the title arrive escaped, so the title's end can still be told apart from the
    // quotes inside it.
    EXPECT_NE(lines[4].find("title=\"pin \\\"1\\\"\""), std::string::npos) << lines[4];
    EXPECT_EQ(lines[5].rfind("app_lib::debug_capture::win [drag-debug] SUSPECT hwnd=0x2C00003", 0),
              0u);

    // The hotkey's form: release and Escape; a pointer grab with the button up is a stuck loop.
    platform->input().set_button(plat::MouseButton::left, false);
    // Without this the indexes below would still point at the first dump's lines.
    log.sink->lines.clear();
    report = dump_mouse_capture(*platform, "hotkey-ctrl-shift-alt-d", true, true);
    EXPECT_TRUE(report.captureReleased);
    // After a release the report names no grab, though the window held one when the dump began.
    EXPECT_EQ(report.captureHwnd, "0x0");
    EXPECT_EQ(desktop.taps(), (std::vector<plat::VirtualKey>{0x1B}));
    // The hint stands at index 3, where the first dump, made with the button down, had its first
    // window line.
    EXPECT_NE(lines[3].find("STUCK_HINT"), std::string::npos);
    EXPECT_EQ(
        lines.back(),
        "app_lib::debug_capture::win [drag-debug] sent Esc after dump (try cancel system drag)");
}

TEST(HotkeyTest, OneDumpPerPressOfTheCombination) {
    auto platform = plat::fake::make_platform();
    auto& input = platform->input();
    bool before = false;
    int dumps = 0;
    auto poll = [&] { dumps += hotkey_poll(input, before) ? 1 : 0; };
    // Writes all four keys, down or up, so each call describes the complete state and nothing is
    // left over from the call before.
    auto set = [&](std::initializer_list<int> down) {
        for (int key : {0x11, 0x10, 0x12, 0x44}) {
            input.set_key(key, std::find(down.begin(), down.end(), key) != down.end());
        }
    };
    set({0x44});  // D first, then the modifiers
    // D alone gives no dump and leaves the flag false, so the modifiers that follow complete the
    // combination.
    poll();
    set({0x44, 0x11, 0x10, 0x12});
    for (int i = 0; i < 50; ++i)
        poll();  // held for two seconds
    EXPECT_EQ(dumps, 1);
    for (int tap = 0; tap < 3; ++tap) {  // tapping D with the modifiers held
        set({0x11, 0x10, 0x12});
        // This poll has to see D up; without it the next press would look like the same hold.
        poll();
        set({0x11, 0x10, 0x12, 0x44});
        poll();
    }
    // One dump from the long hold and one from each of the three taps: 1 + 3 = 4.
    EXPECT_EQ(dumps, 4);
    set({0x11, 0x10, 0x44});  // Alt released and pressed again while D stays down
    // The missing Alt clears the flag, so the next poll gives the fifth dump although D never went
    // up.
    poll();
    set({0x11, 0x10, 0x12, 0x44});
    poll();
    EXPECT_EQ(dumps, 5);
}

}  // namespace
}  // namespace lirn::debug_capture
