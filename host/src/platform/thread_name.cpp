/*
 * Cuts thread names to the 15 bytes Linux allows before handing them to pthreads, and reads them
 * back.
 */
#include "platform/thread_name.hpp"

#include <pthread.h>

namespace plat {

std::string truncated_thread_name(std::string_view name) {
    constexpr std::size_t kMax = 15;
    if (name.size() <= kMax) {
        return std::string(name);
    }
    // With 14 ASCII bytes and then a three-byte character, name[15] is a continuation byte, so cut
    // drops to 14.
    std::size_t cut = kMax;
    // Do not split a UTF-8 sequence: back up over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return std::string(name.substr(0, cut));
}

void set_current_thread_name(std::string_view name) {
    pthread_setname_np(pthread_self(), truncated_thread_name(name).c_str());
}

std::string current_thread_name() {
    char buf[32] = {};
    if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0) {
        return {};
    }
    return buf;
}

}  // namespace plat
