/*
 * Checks the asset table made by the build, and small tables put together here. The first two
 * tests read one shared table: one recomputes script hashes from the unpacked files, the other
 * writes those files to a folder and runs the build check on it before and after a change. The
 * last two lay out tables with the perfect-hash builder and the Brotli encoder, to try lookups and
 * blobs that do not unpack.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "asset_tools/brotli_encode.hpp"
#include "asset_tools/html_scripts.hpp"
#include "asset_tools/phf_builder.hpp"
#include "asset_tools/script_hash.hpp"
#include "asset_tools/table_check.hpp"
#include "framework/page_protocol.hpp"
#include "manifest/generated_assets.hpp"

namespace {

namespace fs = std::filesystem;
using lirn::tools::csp_sha256;

const fw::EmbeddedAssetTable& table() {
    static const fw::EmbeddedAssetTable instance(lirn::manifest::generated::embedded_assets());
    return instance;
}

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

bool is_script(std::string_view key) {
    return key.ends_with(".js") || key.ends_with(".mjs");
}

// A scratch folder removed again at the end of the test.
class TempDir {
  public:
    TempDir() {
        // mkdtemp replaces the X characters in the buffer it is given, so the pattern has to be a
        // writable string rather than a literal.
        std::string pattern = (fs::temp_directory_path() / "lirn-assets-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        // With an error_code, a failed removal is not thrown; an exception leaving a destructor
        // would end the whole test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before a check reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The table's files written out as a front-end build folder.
void write_table(const fs::path& dist) {
    for (const auto& [key, blob] : table().list_assets()) {
        // The leading slash is cut because joining an absolute path would replace dist:
        // /index.html has to become index.html inside the folder.
        write_file(dist / std::string(key.substr(1)), text_of(*table().get_asset(key)));
    }
}

TEST(EmbeddedAssets, StoredHashesAreThoseOfTheFilesAndInlineScripts) {
    const auto& data = table().data();
    // A multiset ignores order but keeps duplicates, so two script files with equal content need
    // their hash stored twice.
    std::multiset<std::string> file_hashes;
    std::size_t script_files = 0;
    for (const auto& [key, blob] : table().list_assets()) {
        const auto bytes = table().get_asset(key);
        ASSERT_TRUE(bytes) << key;
        if (is_script(key)) {
            ++script_files;
            file_hashes.insert(csp_sha256(text_of(*bytes)));
        }
    }
    std::multiset<std::string> stored;
    for (const auto& hash : data.script_hashes) {
        // The opening quote and sha256- take 8 characters, the Base64 of 32 bytes takes 44 with
        // one = at the end, and the closing quote 1, which makes 53.
        EXPECT_EQ(hash.text.size(), 53u) << hash.text;
        EXPECT_TRUE(hash.text.starts_with("'sha256-") && hash.text.ends_with("='")) << hash.text;
        stored.emplace(hash.text);
    }
    // Without a script file both sets could be empty and compare equal, proving nothing.
    EXPECT_GT(script_files, 0u);
    EXPECT_EQ(stored, file_hashes);

    // The index page: file hashes first, then its two inline scripts in page order.
    const auto page = text_of(*table().get_asset("/index.html"));
    const auto inline_scripts = lirn::tools::inline_scripts(page);
    ASSERT_EQ(inline_scripts.size(), 2u);
    const auto page_hashes = table().asset_script_hashes("/index.html");
    ASSERT_EQ(page_hashes.size(), script_files + 2);
    // With 5 script files, indexes 0 to 4 hold the file hashes and 5 and 6 those of the inline
    // scripts.
    EXPECT_EQ(page_hashes[script_files].text, csp_sha256(inline_scripts[0]));
    EXPECT_EQ(page_hashes[script_files + 1].text, csp_sha256(inline_scripts[1]));

    // Any other key gets only the file hashes.
    for (const char* key : {"/assets/none.js", "/favicon.svg", "/", ""}) {
        EXPECT_EQ(table().asset_script_hashes(key).size(), script_files) << key;
    }
}

TEST(EmbeddedAssets, BuildCheckRefusesAChangedInlineScript) {
    TempDir dist;
    write_table(dist.path());
    // The untouched folder has to pass first, so that the problem found later can come only from
    // the changed character.
    EXPECT_EQ(lirn::tools::check_table_against_dist(table(), dist.path()),
              std::vector<std::string>{});

    // One character of the first inline script changes; the table is not rebuilt.
    auto page = text_of(*table().get_asset("/index.html"));
    const auto script = lirn::tools::inline_scripts(page).at(0);
    // The script is a view into page, so the pointer difference is its offset there. A script of
    // 100 bytes starting at offset 400 gives index 450, its middle.
    const auto at = static_cast<std::size_t>(script.data() - page.data()) + script.size() / 2;
    // A space turns into a tab and anything else into a space, so the byte is sure to differ while
    // the length stays the same.
    page[at] = page[at] == ' ' ? '\t' : ' ';
    write_file(dist.path() / "index.html", page);

    const auto problems = lirn::tools::check_table_against_dist(table(), dist.path());
    ASSERT_FALSE(problems.empty());
    EXPECT_TRUE(problems.front().starts_with("inline script 1 of /index.html hashes to 'sha256-"))
        << problems.front();

    // The build step itself fails on it.
    const std::string command =
        std::string(LIRN_ASSET_CHECK) + " '" + dist.path().string() + "' 2>/dev/null";
    // std::system returns a wait status that must be unpacked. Requiring exit code 1 keeps a
    // command the shell cannot find, which gives 127, from passing as a refusal.
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

TEST(EmbeddedAssets, PerfectHashFindsEveryKeyAndNothingElse) {
    std::vector<std::string> keys;
    for (int i = 0; i < 300; ++i) {
        // The numbers go 0, 7919, 15838 and so on, which leaves chunk-1 free to serve as an absent
        // key below.
        keys.push_back("/assets/chunk-" + std::to_string(i * 7919) + ".js");
    }
    keys.push_back("/index.html");
    keys.push_back("/资料/页面.html");
    const auto layout = lirn::tools::build_phf(keys);
    ASSERT_TRUE(layout) << layout.error();
    // One displacement serves up to five keys, rounded up: 302 keys give (302 + 4) / 5 = 61.
    EXPECT_EQ(layout->displacements.size(), (keys.size() + 4) / 5);

    std::vector<std::vector<std::uint8_t>> blobs;
    // Each blob holds its own key as content, so a lookup that lands in the wrong slot shows in
    // the bytes returned.
    for (const auto& key : keys) {
        blobs.push_back(*lirn::tools::brotli_encode(
            std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()), true));
    }
    std::vector<fw::EmbeddedAsset> assets;
    // The assets go in by slot, not in key order, to match the displacements of the same layout.
    for (const std::size_t k : layout->slot_to_key) {
        assets.push_back({keys[k], blobs[k], keys[k].size()});
    }
    const fw::EmbeddedAssetTable built({assets, layout->displacements, layout->key, {}, {}, {}, 0});
    for (const auto& key : keys) {
        const auto bytes = built.get_asset(key);
        ASSERT_TRUE(bytes) << key;
        EXPECT_EQ(text_of(*bytes), key);
    }
    // A perfect hash gives a slot to unknown keys as well, so these near misses are absent only if
    // the stored key is compared.
    for (const char* absent : {"", "/", "/index.htm", "/index.html ", "/assets/chunk-1.js"}) {
        EXPECT_FALSE(built.get_asset(absent)) << absent;
    }
    // Two equal keys can never get separate slots, so the builder has to report an error.
    EXPECT_FALSE(lirn::tools::build_phf(std::vector<std::string>{"/a", "/a"}));
}

TEST(EmbeddedAssets, BlobThatDoesNotDecodeCountsAsAbsent) {
    const std::string index = "<!doctype html><title>index</title>";
    const std::vector<std::string> keys = {"/index.html", "/assets/broken.js", "/assets/cut.js",
                                           "/assets/resized.js"};
    const auto layout = lirn::tools::build_phf(keys);
    ASSERT_TRUE(layout);
    const auto good = *lirn::tools::brotli_encode(
        std::span(reinterpret_cast<const std::uint8_t*>(index.data()), index.size()), true);
    const std::vector<std::uint8_t> garbage = {0xff, 0x00, 0x13, 0x37};
    const std::string script(4000, 'x');
    const auto whole = *lirn::tools::brotli_encode(
        std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()), true);
    // Two bytes short, the stream starts correctly but never reaches its end, a different failure
    // from the garbage bytes.
    const std::vector<std::uint8_t> truncated(whole.begin(), whole.end() - 2);
    // The last one decodes, but not to the size stored with it.
    const std::vector<std::uint8_t>* blobs[] = {&good, &garbage, &truncated, &whole};
    const std::size_t sizes[] = {index.size(), 10, script.size(), script.size() - 1};
    std::vector<fw::EmbeddedAsset> assets;
    for (const std::size_t k : layout->slot_to_key) {
        assets.push_back({keys[k], *blobs[k], sizes[k]});
    }
    const fw::EmbeddedAssetTable built({assets, layout->displacements, layout->key, {}, {}, {}, 0});

    EXPECT_FALSE(built.get_asset("/assets/broken.js"));
    EXPECT_FALSE(built.get_asset("/assets/cut.js"));
    for (const char* url :
         {"lirn://localhost/assets/broken.js", "lirn://localhost/assets/cut.js"}) {
        // An asset that cannot be unpacked gets the index page with status 200, so the answer is
        // HTML although the URL ends in .js.
        const auto response = fw::serve_page(built, std::nullopt, url, fw::os_random_nonce);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.content_type, "text/html");
        EXPECT_EQ(text_of(response.body), index);
    }
}

}  // namespace
