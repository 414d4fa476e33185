/*
 * Looks up Brotli-compressed front-end files and script hashes in two perfect-hash maps and
 * decodes a file on request. Both lookups take the same path: hash the key, let one part of the
 * hash choose a displacement, turn that into a slot, then compare the key stored there. Decoding a
 * file adds a check of the decoded length against the recorded one. The table object keeps only
 * views, so the arrays behind them must outlive it and whatever it hands out as a view.
 */
#include "framework/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace fw {

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> compressed,
                                                       std::size_t size_hint) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) {
        return std::nullopt;
    }
    // Decode straight into the result, doubling it while the decoder asks for more room (one
    // byte more than the hint, so that the end of the stream is seen without growing).
    std::vector<std::uint8_t> out(
        size_hint > 0 ? size_hint + 1 : std::max<std::size_t>(compressed.size() * 4, 4096));
    // These three live outside the loop because decoding resumes where the previous round stopped;
    // the output pointer is worked out anew each round, since growing the vector may move its
    // buffer.
    std::size_t used = 0;
    std::size_t available_in = compressed.size();
    const std::uint8_t* next_in = compressed.data();
    while (true) {
        std::size_t available_out = out.size() - used;
        std::uint8_t* next_out = out.data() + used;
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        used = out.size() - available_out;
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Bytes after the end of the stream mean the blob is not what was stored.
                if (available_in != 0) {
                    return std::nullopt;
                }
                out.resize(used);
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                out.resize(out.size() * 2);
                continue;
            // All the input was offered on the first call, so a request for more can't be met.
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated
            case BROTLI_DECODER_RESULT_ERROR:
                return std::nullopt;
        }
    }
}

const EmbeddedAsset* EmbeddedAssetTable::find(std::string_view key) const {
    const auto count = static_cast<std::uint32_t>(data_.assets.size());
    // Guards the modulo below, which must not divide by zero.
    if (count == 0 || data_.asset_displacements.empty()) {
        return nullptr;
    }
    const phf::Hashes hashes = phf::hash(key, data_.asset_hash_key);
    // With 4 displacements and g = 10, entry 2 is used.
    const phf::Displacement d =
        data_.asset_displacements[hashes.g % data_.asset_displacements.size()];
    const EmbeddedAsset& entry = data_.assets[phf::slot(hashes, d, count)];
    // A key that was never stored still lands on some slot, so only this comparison tells a hit
    // from a miss.
    return entry.key == key ? &entry : nullptr;
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssetTable::get_asset(std::string_view key) const {
    const EmbeddedAsset* entry = find(key);
    if (entry == nullptr) {
        return std::nullopt;
    }
    auto bytes = brotli_decode(entry->brotli, entry->size);
    // Catches a valid stream of the wrong length. An entry of size 0 passes 0 as the hint, which
    // means "unknown", and is still held to an empty result here.
    if (!bytes || bytes->size() != entry->size) {
        return std::nullopt;
    }
    return bytes;
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>>
EmbeddedAssetTable::list_assets() const {
    std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> out;
    out.reserve(data_.assets.size());
    for (const auto& asset : data_.assets) {
        out.emplace_back(asset.key, asset.brotli);
    }
    return out;
}

std::vector<ScriptHash> EmbeddedAssetTable::asset_script_hashes(std::string_view page_key) const {
    std::vector<ScriptHash> out(data_.script_hashes.begin(), data_.script_hashes.end());
    const auto count = static_cast<std::uint32_t>(data_.pages.size());
    if (count == 0 || data_.page_displacements.empty()) {
        return out;
    }
    const phf::Hashes hashes = phf::hash(page_key, data_.page_hash_key);
    const phf::Displacement d =
        data_.page_displacements[hashes.g % data_.page_displacements.size()];
    const PageScriptHashes& page = data_.pages[phf::slot(hashes, d, count)];
    // An unknown page is no error: it gets the script-file hashes alone.
    if (page.page_key == page_key) {
        out.insert(out.end(), page.hashes.begin(), page.hashes.end());
    }
    return out;
}

}  // namespace fw
