// The desktop entry's text and its atomic write; the one slot of the newest notification target.
#include "download_watch_notify/identity.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "download_watch_notify/toast.hpp"

namespace lirn::download_watch_notify {
namespace {

// The name packs the awkward cases together: a leading space, a line break followed by what looks
// like a group header, a backslash, text beyond ASCII, and a control character that must vanish.
TEST(IdentityTest, DesktopEntryValuesAreEscapedAndTheProgramQuoted) {
    DesktopEntry entry;
    entry.name = " Lirn\n[Desktop Action x]\\ 助手\x01";
    // Tries the four reserved characters but the backslash, plus the percent sign. Both layers
    // show in the result: a double quote comes out with two backslashes before it, and "100%" as
    // "100%%".
    entry.exec = "/opt/my apps/lirn \"$HOME\" `x` 100%/lirn";
    entry.icon = "/home/me/AppData/Roaming/Brindel/lirn-toast.png";
    EXPECT_EQ(desktop_entry_text(entry),
              "[Desktop Entry]\nType=Application\nVersion=1.0\n"
              "Name=\\sLirn\\n[Desktop Action x]\\\\ 助手\n"
              "Exec=\"/opt/my apps/lirn \\\\\"\\\\$HOME\\\\\" \\\\`x\\\\` 100%%/lirn\"\n"
              "Icon=/home/me/AppData/Roaming/Brindel/lirn-toast.png\n"
              "Terminal=false\nCategories=Utility;\n");
    // Every value stays on its own line: nothing the values hold can start another key or group.
    const std::string text = desktop_entry_text(entry);
    // Three fixed lines at the top, Name, Exec, Icon and two at the end make eight; a raw line
    // break in a value would give more.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);

    // Without a program or an icon the keys are absent, not present with empty values.
    EXPECT_EQ(desktop_entry_text({"Lirn", std::nullopt, std::nullopt}),
              "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Lirn\n"
              "Terminal=false\nCategories=Utility;\n");
}

TEST(IdentityTest, AtomicWriteReplacesTheFileAndLeavesNoTemporary) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("lirn-identity-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, as the folder counts
    // below need a known start.
    std::filesystem::remove_all(dir);
    const auto file = dir / "applications" / "com.brindel.lirn.desktop";
    // The applications folder does not exist yet, so the first write also covers its creation; the
    // second replaces an existing file.
    ASSERT_TRUE(write_file_atomically(file, "old"));
    ASSERT_TRUE(write_file_atomically(file, "new text"));
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new text");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
    // A folder in the way: an error, and nothing half-written is left behind.
    std::filesystem::create_directories(dir / "blocked.desktop" / "x");
    EXPECT_FALSE(write_file_atomically(dir / "blocked.desktop", "text"));
    // The two entries are "applications" and "blocked.desktop"; a temporary left by the failed
    // rename would be a third.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);
    std::filesystem::remove_all(dir);
}

TEST(ToastTargetTest, OneSlotHoldsTheNewestTargetUntilAClickTakesIt) {
    (void)take_last_toast_target();
    // The slot outlives a single test, so the take above empties it first; an empty slot gives an
    // empty string.
    EXPECT_EQ(take_last_toast_target(), "");
    store_last_toast_target("/dl/first.zip");
    // Replaces the first target without queuing it: the next take returns this one, and the take
    // after that finds nothing.
    store_last_toast_target("__app_update__|https://example.invalid/x");
    EXPECT_EQ(take_last_toast_target(), "__app_update__|https://example.invalid/x");
    EXPECT_EQ(take_last_toast_target(), "");
}

}  // namespace
}  // namespace lirn::download_watch_notify
