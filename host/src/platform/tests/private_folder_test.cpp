// The single-instance folder and socket path: never another user's, never blocked by a leftover.
#include "platform/private_folder.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace plat {
namespace {

// The process id and test name in the path keep parallel runs apart. The folder is emptied first
// in case an earlier run left one.
class PrivateFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("lirn-private-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // Uses lstat, so a link would report its own mode. The result includes the file type bits,
    // hence the 0777 masks in the tests.
    mode_t mode_of(const std::filesystem::path& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st.st_mode;
    }
    // Binding creates the entry on disk, and closing the descriptor does not remove it. A failed
    // ASSERT_EQ leaves only this helper, not the calling test.
    void make_socket(const std::filesystem::path& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The zeroed address and the copy limit of one byte less keep the path terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);  // the path stays behind, as after a crash
    }

    std::filesystem::path root_;
};

TEST_F(PrivateFolderTest, TheFolderIsMadeOrMadePrivateButNeverTakenFromAnotherUser) {
    const uid_t me = ::getuid();
    const auto fresh = root_ / "fresh";
    ASSERT_TRUE(prepare_private_folder(fresh, me));
    EXPECT_EQ(mode_of(fresh) & 0777, 0700u);

    // The mode is set explicitly to 0755, because the umask affects what create_directory gives.
    const auto open = root_ / "open";
    std::filesystem::create_directory(open);
    ::chmod(open.c_str(), 0755);
    ASSERT_TRUE(prepare_private_folder(open, me));
    EXPECT_EQ(mode_of(open) & 0777, 0700u);

    // Judged as another user would see it: a folder of `me` is foreign to anyone else.
    EXPECT_EQ(prepare_private_folder(open, me + 1).error(),
              open.string() + " belongs to another user (uid " + std::to_string(me) +
                  "); set XDG_RUNTIME_DIR to a private folder of your own");

    // The link leads to a folder that would pass by itself, so the refusal comes from the link
    // alone.
    std::filesystem::create_directory_symlink(open, root_ / "link");
    EXPECT_EQ(prepare_private_folder(root_ / "link", me).error(),
              (root_ / "link").string() + " is not a folder");
    std::ofstream(root_ / "file") << "x";
    EXPECT_FALSE(prepare_private_folder(root_ / "file", me));
}

// One path is reused for each kind of leftover, so the steps depend on their order: the folder
// takes the name ".moved-1" before the file needs one.
TEST_F(PrivateFolderTest, OnlyOurOwnLeftoverSocketIsRemovedAndOtherThingsAreMovedAside) {
    const uid_t me = ::getuid();
    const auto path = root_ / "app.sock";
    EXPECT_TRUE(free_socket_path(path, me));  // nothing there

    make_socket(path);
    ASSERT_TRUE(free_socket_path(path, me));
    // symlink_status looks at the entry itself, without following a link.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));

    // A folder in the way, with something in it: moved aside whole, nothing lost.
    std::filesystem::create_directories(path / "inner");
    ASSERT_TRUE(free_socket_path(path, me));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::exists(root_ / "app.sock.moved-1" / "inner"));
    // With ".moved-1" taken by the folder, the file must go to ".moved-2" and not replace it.
    std::ofstream(path) << "x";
    ASSERT_TRUE(free_socket_path(path, me));
    EXPECT_TRUE(std::filesystem::exists(root_ / "app.sock.moved-2"));

    // The owner is checked before the kind: a socket that would be removed for its owner is
    // refused for another uid and stays in place.
    make_socket(path);
    EXPECT_FALSE(free_socket_path(path, me + 1));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));
}

}  // namespace
}  // namespace plat
