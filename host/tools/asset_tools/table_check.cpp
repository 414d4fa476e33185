/*
 * Compares the compiled asset table with the built front-end folder and gathers the differences as
 * texts instead of stopping at the first one. One pass over the files on disk checks inline
 * scripts, script-file hashes and stored bytes; a second pass over the table finds assets the disk
 * no longer has. Both directions are needed, since either side may hold a key the other lacks.
 */
#include "asset_tools/table_check.hpp"

#include <algorithm>
#include <set>

#include "asset_tools/dist_files.hpp"
#include "asset_tools/html_scripts.hpp"
#include "asset_tools/script_hash.hpp"

namespace lirn::tools {
namespace {

std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const fw::ScriptHash> page_hashes(const fw::EmbeddedAssetTable& table,
                                            std::string_view page_key) {
    for (const auto& page : table.data().pages) {
        if (page.page_key == page_key) {
            return page.hashes;
        }
    }
    // A page the table does not list counts as having no hashes, so check_page_scripts reports a
    // count mismatch only if the page has inline scripts.
    return {};
}

}  // namespace

std::vector<std::string> check_page_scripts(std::string_view page_key, std::string_view html,
                                            std::span<const fw::ScriptHash> stored) {
    std::vector<std::string> problems;
    const auto scripts = inline_scripts(html);
    if (scripts.size() != stored.size()) {
        problems.push_back(std::string(page_key) + " has " + std::to_string(scripts.size()) +
                           " inline scripts but the table stores " + std::to_string(stored.size()) +
                           " hashes");
        // The loop below pairs by position, so with unequal counts it could read past the end of
        // `stored`.
        return problems;
    }
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const std::string actual = csp_sha256(scripts[i]);
        // Order matters: the right hashes in swapped positions give two problems.
        if (actual != stored[i].text) {
            problems.push_back("inline script " + std::to_string(i + 1) + " of " +
                               std::string(page_key) + " hashes to " + actual +
                               " but the table stores " + std::string(stored[i].text));
        }
    }
    return problems;
}

std::vector<std::string> check_table_against_dist(const fw::EmbeddedAssetTable& table,
                                                  const std::filesystem::path& dist) {
    std::vector<std::string> problems;
    auto files = read_dist(dist);
    if (!files) {
        problems.push_back(files.error());
        // Without the file list every asset would look missing, so the read error is reported
        // alone.
        return problems;
    }
    std::set<std::string_view> script_hashes;
    for (const auto& hash : table.data().script_hashes) {
        script_hashes.insert(hash.text);
    }
    std::size_t script_files = 0;
    // These views point into the keys held by `files`, which must stay unchanged until the last
    // loop.
    std::set<std::string_view> on_disk;
    for (const auto& file : *files) {
        on_disk.insert(file.key);
        if (is_page_key(file.key)) {
            auto page =
                check_page_scripts(file.key, as_text(file.bytes), page_hashes(table, file.key));
            problems.insert(problems.end(), page.begin(), page.end());
        }
        if (is_script_key(file.key)) {
            ++script_files;
            const std::string hash = csp_sha256(as_text(file.bytes));
            if (!script_hashes.contains(hash)) {
                problems.push_back("script " + file.key + " hashes to " + hash +
                                   ", which the table does not store");
            }
        }
        const auto stored = table.get_asset(file.key);
        if (!stored) {
            problems.push_back(file.key + " is missing from the table");
        } else if (*stored != file.bytes) {
            problems.push_back(file.key + " differs from the table's copy");
        }
    }
    // The lookup above cannot see left-over hashes: two script files whose hashes are both stored
    // beside an old third one show up here as 3 against 2. The table's list is counted, not the
    // set, so two files with equal content need two entries.
    if (script_files != table.data().script_hashes.size()) {
        problems.push_back("the table stores " + std::to_string(table.data().script_hashes.size()) +
                           " script hashes for " + std::to_string(script_files) + " script files");
    }
    for (const auto& asset : table.data().assets) {
        if (!on_disk.contains(asset.key)) {
            problems.push_back(std::string(asset.key) + " is in the table but not in " +
                               dist.string());
        }
    }
    return problems;
}

}  // namespace lirn::tools
