// lirn_asset_check <front-end build folder>
//
// Fails the build when the compiled asset table does not match the built front end: a page's
// inline script whose hash differs from the one stored for the page (the web view would refuse
// to run it), a script file without its hash, or a file missing, extra or different.

#include <iostream>

#include "asset_tools/table_check.hpp"
#include "manifest/generated_assets.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: lirn_asset_check <front-end build folder>\n";
        return 2;
    }
    const fw::EmbeddedAssetTable table(lirn::manifest::generated::embedded_assets());
    const auto problems = lirn::tools::check_table_against_dist(table, argv[1]);
    for (const auto& problem : problems) {
        std::cerr << "lirn_asset_check: " << problem << "\n";
    }
    if (!problems.empty()) {
        std::cerr << "lirn_asset_check: the embedded front end does not match " << argv[1]
                  << "; rebuild the asset table\n";
        return 1;
    }
    return 0;
}
