/*
 * Turns a byte stream cut at arbitrary places into frames, and a frame's text into an event. feed
 * collects bytes in line_ up to a line feed, end_line sorts the finished line and gathers data
 * values in pending_, and end_frame joins them and calls the handler synchronously, from within
 * feed or finish. Partial lines and frames live in the reader between calls, so pieces must arrive
 * in order, with finish last. Going over a size limit costs one frame and the stream goes on; only
 * invalid UTF-8 makes feed or finish fail.
 */
#include "download_watch_notify/sse_reader.hpp"

#include <algorithm>
#include <cctype>

#include "download_watch_notify/constants.hpp"
#include "text/trim.hpp"

namespace lirn::download_watch_notify {
namespace {

// Decodes each character to check its value as well as its bit pattern. The bytes E4 BD A0 give
// 0x4, then 0x13D, then 0x4F60, which passes. C0 AF gives 0x2F, below the two-byte minimum of
// 0x80, and is refused as an overlong form.
bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t min = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, min = 0x80, c = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, min = 0x800, c = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, c = lead & 0x07u;
        } else {
            return false;
        }
        // A character cut off by the end of the text is invalid; the check also keeps the loop
        // below inside the buffer.
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3Fu);
        }
        // Refuses overlong forms, values past the last code point and the surrogate range, none of
        // which the byte patterns alone rule out.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// Where the component that starts at `from` ends: at the next separator or the end.
std::size_t component_end(std::string_view path, std::size_t from, bool backslash_only) {
    // `backslash_only` is for verbatim paths, where "/" is an ordinary character of a name.
    while (from < path.size() && (backslash_only ? path[from] != '\\' : !is_separator(path[from])))
        ++from;
    return from;
}

// How many bytes of `path` its Windows prefix takes: a drive (C:), a share (\\server\share), a
// device (\\.\COM1) or a verbatim form of these (\\?\C:, \\?\UNC\server\share); 0 when it has
// none. What follows the prefix holds the path's components.
std::size_t windows_prefix_length(std::string_view path) {
    const auto drive_at = [&](std::size_t at) {
        return path.size() >= at + 2 && std::isalpha(static_cast<unsigned char>(path[at])) &&
               path[at + 1] == ':';
    };
    // Without two leading separators only a drive can be a prefix: "C:report.pdf" gives 2 and
    // "/dl/a.zip" gives 0.
    if (path.size() < 2 || !is_separator(path[0]) || !is_separator(path[1]))
        return drive_at(0) ? 2 : 0;
    if (path.starts_with("\\\\?\\")) {
        // A verbatim path: only the backslash separates, and its prefix is taken as written.
        if (path.substr(4).starts_with("UNC\\")) {
            // The server name starts at 8, after "\\?\" and "UNC\". In "\\?\UNC\srv\sh\f" it ends
            // at 11 and the share at 14, so the prefix is 14 bytes. The min keeps the start within
            // the path when nothing follows the server.
            const std::size_t server = component_end(path, 8, true);
            return component_end(path, std::min(server + 1, path.size()), true);
        }
        if (drive_at(4))
            return 6;
        return component_end(path, 4, true);
    }
    if (path.size() >= 4 && path[2] == '.' && is_separator(path[3]))
        return component_end(path, 4, false);
    const std::size_t server = component_end(path, 2, false);
    // A share needs both a server and a share name. "\\srv\sh\f" gives 8; "\\srv" alone gives 0
    // and is read as ordinary components.
    if (server == 2 || server >= path.size())
        return 0;
    const std::size_t share = component_end(path, server + 1, false);
    return share == server + 1 ? 0 : share;
}

}  // namespace

fw::Status SseReader::feed(std::string_view bytes, const FrameHandler& on_frame) {
    while (!bytes.empty()) {
        // With no line feed left, `lf` is npos and `piece` is all of the remaining bytes; they
        // wait in line_ for the next call.
        const std::size_t lf = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, lf);
        // Once a line is too long, its further bytes are skipped unstored until its line feed
        // arrives. The size is tested before appending, so line_ never grows past kMaxLineBytes.
        if (!line_overflow_) {
            if (line_.size() + piece.size() > kMaxLineBytes) {
                line_overflow_ = true;
                line_.clear();
                line_.shrink_to_fit();
            } else {
                line_.append(piece);
            }
        }
        if (lf == std::string_view::npos)
            return {};
        bytes.remove_prefix(lf + 1);
        if (auto ended = end_line(on_frame); !ended)
            return ended;
    }
    return {};
}

fw::Status SseReader::finish(const FrameHandler& on_frame) {
    fw::Status ended;
    // An empty line_ means that no unfinished line is left. Calling end_line then would pass for a
    // blank line and deliver a frame that was never closed: after "data: x\n" the value is
    // dropped, while after "data: x\n\r" the lone CR counts as blank and the frame is delivered.
    if (!line_.empty() || line_overflow_)
        ended = end_line(on_frame);
    pending_.clear();
    pending_bytes_ = 0;
    frame_dropped_ = false;
    return ended;
}

fw::Status SseReader::end_line(const FrameHandler& on_frame) {
    // Any overlong line costs the frame, even a comment, because its beginning was already thrown
    // away and its kind can no longer be told.
    if (line_overflow_) {
        // The rest of the line is gone; so is the frame it belonged to.
        line_overflow_ = false;
        frame_dropped_ = true;
        pending_.clear();
        pending_bytes_ = 0;
        return {};
    }
    std::string line = std::move(line_);
    // A moved-from string has an unspecified value, so it is emptied explicitly before the next
    // line is collected.
    line_.clear();
    // Checked on the whole line, as a piece may end in the middle of a character. It comes before
    // the sorting below, so bad bytes in an ignored line or a dropped frame also end the stream.
    if (!valid_utf8(line))
        return std::unexpected(std::string("stream did not contain valid UTF-8"));
    // A CRLF stream leaves a CR here; if it stayed, its blank lines would not be empty and no
    // frame would end.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (line.empty()) {
        end_frame(on_frame);
        return {};
    }
    if (line.size() < 5 || line[0] == ':' || !line.starts_with("data:"))
        return {};
    if (frame_dropped_)
        return {};
    const std::string_view value = text::trim_start_whitespace(std::string_view(line).substr(5));
    if (pending_bytes_ + value.size() > kMaxFrameBytes) {
        frame_dropped_ = true;
        pending_.clear();
        pending_bytes_ = 0;
        return {};
    }
    // The extra byte stands for the joining LF. Values "ab" and "c" count as 5 while "ab\nc" has 4
    // bytes, so the total never falls short of the joined size.
    pending_bytes_ += value.size() + 1;
    pending_.emplace_back(value);
    return {};
}

void SseReader::end_frame(const FrameHandler& on_frame) {
    // The blank line closes a dropped frame too: it is counted once, however many of its lines
    // were skipped, and the next frame starts afresh.
    if (frame_dropped_) {
        frame_dropped_ = false;
        ++dropped_frames_;
        return;
    }
    if (pending_.empty())
        return;
    std::string joined;
    joined.reserve(pending_bytes_);
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        if (i > 0)
            joined.push_back('\n');
        joined += pending_[i];
    }
    // Emptied before the handler runs, so the reader is already set for the next frame even if the
    // handler throws.
    pending_.clear();
    pending_bytes_ = 0;
    on_frame(joined);
}

std::optional<DownloadWatchStreamEvent> parse_stream_event(std::string_view data) {
    // The last argument turns exceptions off; malformed text comes back as a discarded value.
    const fw::Json value = fw::Json::parse(data, nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    const auto text_of = [&](const char* key) -> std::optional<std::string> {
        const auto it = value.find(key);
        if (it == value.end() || !it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    };
    DownloadWatchStreamEvent event;
    event.type = text_of("type").value_or("");
    event.path = text_of("path").value_or("");
    // Must follow the path: the fallback name is computed from event.path, and it is computed even
    // when the frame has a name.
    event.name = text_of("name").value_or(file_name_or_path(event.path));
    const auto size = value.find("size_bytes");
    // A negative, fractional or textual size is passed over and leaves the default 0.
    if (size != value.end() && size->is_number_unsigned())
        event.size_bytes = size->get<std::uint64_t>();
    return event;
}

// Takes the prefix off, then trailing separators, then all up to the last separator left.
// "C:\dl\a.zip\" becomes "\dl\a.zip\" after the prefix of 2 and ends as "a.zip"; "C:\" leaves
// nothing, so the whole path is returned.
std::string file_name_or_path(std::string_view path) {
    const std::size_t prefix = windows_prefix_length(path);
    const bool verbatim = path.starts_with("\\\\?\\");
    const auto separator = [verbatim](char c) { return verbatim ? c == '\\' : is_separator(c); };
    std::string_view rest = path.substr(prefix);
    while (!rest.empty() && separator(rest.back()))
        rest.remove_suffix(1);
    std::size_t start = rest.size();
    while (start > 0 && !separator(rest[start - 1]))
        --start;
    const std::string_view last = rest.substr(start);
    const bool plain = !last.empty() && last != "." && last != "..";
    return std::string(plain ? last : path);
}

}  // namespace lirn::download_watch_notify
