#pragma once
// The embedded front end as the build generated it from the built front-end folder.

#include "framework/asset_table.hpp"

namespace lirn::manifest::generated {

const fw::EmbeddedAssetData& embedded_assets();

}  // namespace lirn::manifest::generated
