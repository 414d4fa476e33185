/*
 * Tests a log file that is moved aside under a dated name when it grows too large, with only the
 * newest dated files kept. The pure decisions come first: when to rotate, how names are built and
 * recognised, and which files to remove. The fixture then drives RotatingFile on a real folder,
 * where open and append apply those decisions. Clocks are passed in, so the dated names can be
 * predicted or kept distinct.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "framework/plugins/log/rotating_file.hpp"
#include "framework/plugins/log/rotation.hpp"

namespace fw::log_file {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;

TEST(LogRotationPolicyTest, RotatesOnlyANonEmptyFileThatTheWriteWouldOverfill) {
    const RotationPolicy policy;
    EXPECT_EQ(policy.max_file_bytes, 10u * 1024 * 1024);
    EXPECT_EQ(policy.keep_rotated, 5u);
    struct Case {
        std::uint64_t current, write;
        bool rotate;
    };
    const std::uint64_t max = policy.max_file_bytes;
    // Filling the file exactly is allowed: max - 10 plus 10 stays, plus 11 rotates. With 1 byte
    // present and a write of UINT64_MAX a plain 64-bit sum would wrap to 0, so the decision must
    // not rest on one. A file already beyond the limit rotates even for an empty write.
    const Case cases[] = {
        {0, max + 1, false},  // an oversized write into an empty file stays
        {0, 10, false},      {max - 10, 10, false}, {max - 10, 11, true},
        {max, 1, true},      {max + 5, 0, true},    {1, UINT64_MAX, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rotate_before_write(policy, c.current, c.write), c.rotate)
            << c.current << " + " << c.write;
    }
    // At opening, a file that has just reached the limit already counts as full.
    EXPECT_FALSE(rotate_at_open(policy, max - 1));
    EXPECT_TRUE(rotate_at_open(policy, max));
}

TEST(LogRotationPolicyTest, DatedNamesSortByTimeAndOnlyTheNewestAreKept) {
    const auto t = std::chrono::sys_days{std::chrono::year{2026} / 1 / 2} + std::chrono::hours(3) +
                   std::chrono::minutes(4) + std::chrono::seconds(5) + milliseconds(6);
    // The fields are zero-padded to a fixed width, so sorting the names as text sorts them by
    // time; the last field is the sequence number.
    EXPECT_EQ(rotated_file_name("lirn-host", t, 7), "lirn-host_2026-01-02_03-04-05-006_007.log");
    EXPECT_TRUE(is_rotated_file_name("lirn-host", "lirn-host_2026-01-02_03-04-05-006_007.log"));
    for (const char* other :
         {"lirn-host.log", "lirn-host_2026-01-02.log", "other_2026-01-02_03-04-05-006_007.log",
          "lirn-host_2026-01-02_03-04-05-006_007.log.bak"}) {
        EXPECT_FALSE(is_rotated_file_name("lirn-host", other)) << other;
    }
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) {
        // The times run backwards, from t + 10 s for names[0] to t + 3 s for names[7], so the
        // order of the list cannot pass for the order of age.
        names.push_back(rotated_file_name("lirn-host", t + std::chrono::seconds(10 - i), 0));
    }
    names.push_back("lirn-host.log");
    names.push_back("notes.txt");
    // Eight dated names with five to keep leave three to remove; the current log and notes.txt are
    // neither counted nor removed.
    const auto removed = rotated_files_to_remove("lirn-host", names, 5);
    // The three oldest (written with the smallest times: i = 7, 6, 5).
    EXPECT_THAT(removed, ElementsAre(names[7], names[6], names[5]));
}

// Gives each test its own folder path but does not create it, so opening the log has to make the
// missing levels. Setting up and tearing down remove the parent, which takes "nested" with it.
class RotatingFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("lirn-log-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name()) /
                  "nested";
        std::filesystem::remove_all(folder_.parent_path());
    }
    void TearDown() override { std::filesystem::remove_all(folder_.parent_path()); }

    std::vector<std::string> rotated() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder_)) {
            if (is_rotated_file_name("lirn-host", e.path().filename().string())) {
                names.push_back(e.path().filename().string());
            }
        }
        // Directory iteration has no defined order; sorted, the names run from oldest to newest.
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string read(const std::filesystem::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path folder_;
    // Every file is moved aside within the same millisecond: the sequence must keep them apart.
    RotatingFile::Clock frozen_clock_ = [] { return std::chrono::system_clock::time_point{}; };
};

TEST_F(RotatingFileTest, ManyRotationsKeepFiveDatedFilesAndNeverOverfill) {
    const RotationPolicy policy{100, 5};
    std::chrono::system_clock::time_point now{};
    // The clock moves on a millisecond with each call, so the dated names differ by time. It
    // refers to now, which is declared before file and therefore outlives it.
    auto file = RotatingFile::open(folder_, "lirn-host", policy, [&] {
        now += milliseconds(1);
        return now;
    });
    ASSERT_TRUE(file) << file.error();
    // With its newline a line takes 31 bytes: three make 93, and a fourth would make 124, beyond
    // the limit of 100.
    const std::string line(30, 'x');
    for (int i = 0; i < 200; ++i) {
        (*file)->append(line + "\n");
        EXPECT_LE((*file)->current_size(), 100u);
    }
    EXPECT_EQ(rotated().size(), 5u);
    for (const auto& name : rotated()) {
        EXPECT_EQ(std::filesystem::file_size(folder_ / name), 93u);  // three whole lines
    }
    // An oversized write goes whole into a fresh file.
    const std::string big(250, 'y');
    (*file)->append(big);
    // After 200 lines the current file held two of them, 62 bytes, so it was moved aside first;
    // the 250 bytes are neither split nor cut.
    EXPECT_EQ(read((*file)->current_path()), big);
    (*file)->append("z\n");
    EXPECT_EQ(read((*file)->current_path()), "z\n");
    EXPECT_EQ(rotated().size(), 5u);
}

TEST_F(RotatingFileTest, FullFileIsMovedAsideAtOpenAndSameInstantNamesDoNotCollide) {
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "lirn-host.log") << std::string(100, 'o');
    // The file left by an earlier run holds exactly the limit of 100 bytes, which is enough to
    // move it aside before the first append.
    auto file = RotatingFile::open(folder_, "lirn-host", {100, 5}, frozen_clock_);
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)->current_size(), 0u);
    (*file)->append(std::string(60, 'a'));
    (*file)->append(std::string(60, 'b'));
    // The second append would make 120 bytes and causes another move. The clock stands still at
    // the epoch, so only the sequence number, 000 and then 001, tells the two names apart.
    EXPECT_THAT(rotated(), ElementsAre("lirn-host_1970-01-01_00-00-00-000_000.log",
                                       "lirn-host_1970-01-01_00-00-00-000_001.log"));
    EXPECT_EQ(read(folder_ / rotated()[0]), std::string(100, 'o'));
    EXPECT_EQ(read(folder_ / rotated()[1]), std::string(60, 'a'));
}

TEST_F(RotatingFileTest, ConcurrentWritersKeepWholeLines) {
    // The limit is 1,048,576 bytes and the 2000 lines of 14 bytes need 28,000, so nothing rotates
    // and all lines can be read from one file.
    auto file = RotatingFile::open(folder_, "lirn-host", {1 << 20, 5});
    ASSERT_TRUE(file);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        writers.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
                (*file)->append("writer " + std::to_string(t) + " line\n");
        });
    }
    for (auto& w : writers)
        w.join();
    std::istringstream lines(read((*file)->current_path()));
    int count = 0;
    for (std::string l; std::getline(lines, l); ++count) {
        EXPECT_THAT(l, ::testing::MatchesRegex("writer [0-3] line"));
    }
    EXPECT_EQ(count, 2000);
}

}  // namespace
}  // namespace fw::log_file
