/*
 * Hashes the given bytes with SHA-256 and puts the Base64 digest between the quotes a
 * content-security policy expects.
 */
#include "asset_tools/script_hash.hpp"

#include <openssl/evp.h>

#include <array>

namespace lirn::tools {

std::string csp_sha256(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digest_size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &digest_size, EVP_sha256(), nullptr);
    // EVP_EncodeBlock also writes a NUL, hence the + 1; its result (44 for 32 bytes) leaves that
    // out.
    std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> base64{};
    const int length = EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(digest_size));
    return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), length) + "'";
}

}  // namespace lirn::tools
