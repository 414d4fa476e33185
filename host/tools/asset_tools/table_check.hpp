#pragma once
// The build check of the embedded asset table: the compiled table must match the built front
// end it was generated from, and each page's inline scripts must match the hashes stored for
// the page (otherwise the web view would refuse to run them).

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/asset_table.hpp"

namespace lirn::tools {

// One text per inline script of `html` whose hash differs from the stored one (or a count
// mismatch); empty when they all match.
std::vector<std::string> check_page_scripts(std::string_view page_key, std::string_view html,
                                            std::span<const fw::ScriptHash> stored);

// Every problem found between `table` and the front-end folder `dist`; empty when they match.
std::vector<std::string> check_table_against_dist(const fw::EmbeddedAssetTable& table,
                                                  const std::filesystem::path& dist);

}  // namespace lirn::tools
