// Fake clipboard: keeps the last picture written.
#pragma once

#include <optional>

#include "platform/clipboard.hpp"
#include "platform/platform.hpp"

namespace plat::fake {

// Holds either a raw or an encoded picture, never both, and has no lock because the interface
// keeps writes on the main thread.
class Clipboard final : public plat::Clipboard {
  public:
    explicit Clipboard(Platform& platform) : platform_(platform) {}
    Status write_image(const ClipboardImage& image) override;
    Status write_encoded_image(const std::vector<std::uint8_t>& bytes) override;

    // Test controls.
    const std::optional<ClipboardImage>& image() const { return image_; }
    // Encoded bytes are kept as given, without decoding, so even malformed data is stored.
    const std::optional<std::vector<std::uint8_t>>& encoded() const { return encoded_; }
    // Fails the next write of either kind, once; the stored picture survives it.
    void fail_next_write(std::string error) { next_error_ = std::move(error); }

  private:
    Platform& platform_;
    std::optional<ClipboardImage> image_;
    std::optional<std::vector<std::uint8_t>> encoded_;
    std::optional<std::string> next_error_;
};

}  // namespace plat::fake
