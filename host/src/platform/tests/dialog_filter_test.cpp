/*
 * Checks which paths a file dialog's filter admits, using real files, folders and links in a
 * temporary folder. The fixture makes that folder anew for each test and removes it afterwards.
 * Tests create entries with chosen permissions and pass their paths to filter_admits.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/dialogs.hpp"

namespace plat {
namespace {

class DialogFilterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("lirn-dialog-filter-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The unnamed stream closes at the end of its statement, so the text is written before the
    // permissions change. They replace the whole mode, which keeps the umask out of the result.
    std::filesystem::path file(const std::string& name, std::filesystem::perms perms) const {
        const auto path = dir_ / name;
        std::ofstream(path) << "#!/bin/sh\n";
        std::filesystem::permissions(path, perms);
        return path;
    }

    std::filesystem::path dir_;
};

using std::filesystem::perms;
constexpr perms kPlain = perms::owner_read | perms::owner_write | perms::group_read;

// An execute bit or a listed extension is enough. build.sh has mode 0650, executable for the group
// only, and still shows.
TEST_F(DialogFilterTest, AProgramFilterShowsFilesTheUserMayRunAndTheNamedKinds) {
    const FileFilter programs{"可执行文件", {"AppImage", "desktop"}, true};
    const auto run = file("run", kPlain | perms::owner_exec);
    const auto group_run = file("build.sh", kPlain | perms::group_exec);
    const auto image = file("Tool.AppImage", kPlain);
    const auto entry = file("editor.DESKTOP", kPlain);
    const auto notes = file("notes.txt", kPlain);
    // The folder has execute bits too, so it must be hidden for being a folder.
    const auto folder = dir_ / "bin";
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, perms::owner_all);
    // A link is judged by its target: run-link shows, while the dangling one is hidden.
    std::filesystem::create_symlink(run, dir_ / "run-link");
    std::filesystem::create_symlink(dir_ / "missing", dir_ / "dangling");

    for (const auto& shown : {run, group_run, image, entry, dir_ / "run-link"})
        EXPECT_TRUE(filter_admits(programs, shown)) << shown;
    for (const auto& hidden : {notes, folder, dir_ / "dangling", dir_ / "absent"})
        EXPECT_FALSE(filter_admits(programs, hidden)) << hidden;
}

TEST_F(DialogFilterTest, AnExtensionFilterIgnoresCaseAndPermissions) {
    const FileFilter images{"图片", {"png"}, false};
    EXPECT_TRUE(filter_admits(images, file("Shot.PNG", kPlain)));
    EXPECT_FALSE(filter_admits(images, file("run", kPlain | perms::owner_exec)));
    // A file named just "png" has no extension, and "a.png.txt" counts by its last one.
    EXPECT_FALSE(filter_admits(images, file("png", kPlain)));
    EXPECT_FALSE(filter_admits(images, file("a.png.txt", kPlain)));
    EXPECT_TRUE(filter_admits(FileFilter{"所有文件", {"*"}, false}, file("notes", kPlain)));
}

}  // namespace
}  // namespace plat
