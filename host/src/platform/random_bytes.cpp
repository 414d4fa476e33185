/*
 * Fills a buffer from getrandom, calling it again for the rest when it returns fewer bytes than
 * asked or a signal interrupts it; an empty buffer succeeds without a call.
 */
#include "platform/random_bytes.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace plat {

Status fill_random(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(std::string("getrandom failed: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace plat
