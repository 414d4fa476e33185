/*
 * Turns plain text into markup-ready text in one pass over the input, so the "&" of an entity just
 * written is not escaped again.
 */
#include "platform/notification_markup.hpp"

namespace plat {

std::string escape_notification_markup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            // Bytes of multi-byte UTF-8 characters land here and pass through unchanged.
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace plat
