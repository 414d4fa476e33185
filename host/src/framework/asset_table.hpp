#pragma once
// The embedded front end: every built front-end file stored Brotli-compressed under its site path
// ("/index.html", "/assets/index-….js"), plus the content-security hashes of its scripts.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/phf.hpp"

namespace fw {

enum class ScriptHashKind { Script };

// "'sha256-<Base64 of the SHA-256 digest>'" (53 characters).
struct ScriptHash {
    ScriptHashKind kind = ScriptHashKind::Script;
    std::string_view text;
};

struct EmbeddedAsset {
    std::string_view key;                  // site path, UTF-8, beginning with "/"
    std::span<const std::uint8_t> brotli;  // the file's bytes, Brotli-compressed
    std::size_t size = 0;                  // the file's size; a blob decoding to another is absent
};

struct PageScriptHashes {
    std::string_view page_key;           // "/index.html"
    std::span<const ScriptHash> hashes;  // the page's inline scripts, in page order
};

// The static arrays the table generator emits. Two perfect-hash maps: site path → asset and
// page key → the page's inline-script hashes.
struct EmbeddedAssetData {
    std::span<const EmbeddedAsset> assets;
    std::span<const phf::Displacement> asset_displacements;
    std::uint64_t asset_hash_key = 0;
    std::span<const ScriptHash> script_hashes;  // one per script file of the table
    std::span<const PageScriptHashes> pages;
    std::span<const phf::Displacement> page_displacements;
    std::uint64_t page_hash_key = 0;
};

// The interface the framework serves pages through. Implementations are immutable and may be
// read from several threads at once.
class AssetTable {
  public:
    virtual ~AssetTable() = default;

    // Called once when the application is set up.
    virtual void prepare() const {}
    // The uncompressed bytes stored under `key`, in a fresh buffer; none when absent or when the
    // stored blob does not decompress.
    virtual std::optional<std::vector<std::uint8_t>> get_asset(std::string_view key) const = 0;
    // (key, compressed bytes) pairs in table order.
    virtual std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_assets()
        const = 0;
    // Every script file's hash, followed by the inline-script hashes stored for `page_key`.
    virtual std::vector<ScriptHash> asset_script_hashes(std::string_view page_key) const = 0;
};

// The table over generated static data; constant-time lookup, Brotli decoding per call.
class EmbeddedAssetTable final : public AssetTable {
  public:
    explicit EmbeddedAssetTable(EmbeddedAssetData data) : data_(data) {}

    std::optional<std::vector<std::uint8_t>> get_asset(std::string_view key) const override;
    std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_assets()
        const override;
    std::vector<ScriptHash> asset_script_hashes(std::string_view page_key) const override;

    // The stored entry for `key` without decoding it; null when absent.
    const EmbeddedAsset* find(std::string_view key) const;
    const EmbeddedAssetData& data() const { return data_; }

  private:
    EmbeddedAssetData data_;
};

// Decodes one Brotli stream; none when it is malformed or truncated. `size_hint` is the expected
// decoded size (0: unknown), so the result is allocated once.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> compressed,
                                                       std::size_t size_hint = 0);

}  // namespace fw
