/*
 * Checks the steps of saving a download: choosing a file name, writing to a temporary neighbour,
 * then moving it over the target or discarding it. The fixture gives each test an empty folder,
 * and counting its entries shows whether a temporary file was left behind. The file-name cases
 * touch no disk.
 */
#include "platform/download_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace plat {
namespace {

class DownloadFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("lirn-download-file-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    static void write(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Counts hidden files too, which matters because temporary names begin with a dot.
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_),
                                                      std::filesystem::directory_iterator()));
    }

    std::filesystem::path dir_;
};

// The target need not exist. Two calls for one target give different names, so parallel downloads
// do not share a temporary file.
TEST_F(DownloadFileTest, TheTemporaryFileIsAHiddenNeighbourOfItsOwn) {
    const auto target = dir_ / "名词库.json";
    const auto first = temporary_beside(target);
    const auto second = temporary_beside(target);
    EXPECT_EQ(first.parent_path(), dir_);
    EXPECT_TRUE(first.filename().string().starts_with(".名词库.json."));
    EXPECT_NE(first, second);
}

TEST_F(DownloadFileTest, ACompleteFileReplacesTheTargetAndLeavesNothingElse) {
    const auto target = dir_ / "export.json";
    // Longer than the new text on purpose: writing "new" over it without truncating would leave
    // "new contents that are longer".
    write(target, "old contents that are longer");
    const auto temporary = temporary_beside(target);
    write(temporary, "new");
    ASSERT_TRUE(move_into_place(temporary, target));
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(DownloadFileTest, AFailedMoveAndADiscardLeaveNoTemporaryFile) {
    const auto temporary = temporary_beside(dir_ / "a.json");
    write(temporary, "partial");
    // The missing parent folder makes the move fail. The count of 0 below shows that
    // move_into_place removes the temporary file itself, with no discard call.
    const auto moved = move_into_place(temporary, dir_ / "missing-folder" / "a.json");
    ASSERT_FALSE(moved);
    EXPECT_FALSE(moved.error().empty());
    EXPECT_EQ(entries(), 0u);

    const auto other = temporary_beside(dir_ / "b.json");
    write(other, "partial");
    discard_temporary(other);
    discard_temporary(other);  // already gone: nothing to do
    EXPECT_EQ(entries(), 0u);
}

// Both slash and backslash separate components. When nothing usable remains, as with "dir/" or
// "..", the name falls back to "download".
TEST(OfferedFileName, KeepsTheLastComponentWithoutControlCharacters) {
    const struct {
        std::string_view suggested;
        std::string offered;
    } cases[] = {
        {"名词库.json", "名词库.json"},
        {"../../etc/passwd", "passwd"},
        {"folder\\notes.db", "notes.db"},
        {"a\nb\tc\x7f.json", "abc.json"},
        {"", "download"},
        {"..", "download"},
        {"dir/", "download"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(offered_file_name(c.suggested), c.offered) << c.suggested;
    }
}

}  // namespace
}  // namespace plat
