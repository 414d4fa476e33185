/*
 * Logs each write, then fails with the armed error or stores the picture. Raw and encoded pictures
 * displace each other, so at most one is held.
 */
#include "platform/fake/clipboard.hpp"

#include <utility>

#include "platform/fake/fake_platform.hpp"

namespace plat::fake {

Status Clipboard::write_image(const ClipboardImage& image) {
    calls_of(platform_).record("clipboard.write_image " + std::to_string(image.width) + "x" +
                               std::to_string(image.height));
    if (next_error_)
        return std::unexpected(*std::exchange(next_error_, std::nullopt));
    // A 2x3 picture needs 2 * 3 * 4 = 24 bytes. Zero width is tested separately because an empty
    // buffer would match its size.
    if (image.rgba.size() != std::size_t(image.width) * image.height * 4 || image.width == 0) {
        return std::unexpected("invalid image for the clipboard");
    }
    image_ = image;
    encoded_.reset();
    return {};
}

Status Clipboard::write_encoded_image(const std::vector<std::uint8_t>& bytes) {
    calls_of(platform_).record("clipboard.write_encoded_image " + std::to_string(bytes.size()));
    if (next_error_)
        return std::unexpected(*std::exchange(next_error_, std::nullopt));
    encoded_ = bytes;
    image_.reset();
    return {};
}

}  // namespace plat::fake
