#pragma once
// Reading the download-watch stream: bytes → lines → frames → events. A pure core, fed with
// whatever pieces the connection delivers.
//
// Lines end at LF; CR and LF at a line's end are removed. A blank line ends the frame; lines that
// begin with "data:" add their value (leading white space removed) to it, every other line is
// ignored. A frame's values are joined with LF and read as one JSON object.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"

namespace lirn::download_watch_notify {

class SseReader {
  public:
    using FrameHandler = std::function<void(const std::string& data)>;

    // Feeds the next piece of the body; `on_frame` runs for each complete frame. Fails (and the
    // stream must end) on a line that is not valid UTF-8.
    fw::Status feed(std::string_view bytes, const FrameHandler& on_frame);

    // The body has ended: a last line without a line feed is read by the same rules first, so a
    // blank one still ends its frame; data values still pending after it are dropped.
    fw::Status finish(const FrameHandler& on_frame);

    // Frames dropped because a line or the frame's data was over the size limit.
    std::size_t dropped_frames() const { return dropped_frames_; }

  private:
    fw::Status end_line(const FrameHandler& on_frame);
    void end_frame(const FrameHandler& on_frame);

    std::string line_;
    bool line_overflow_ = false;
    std::vector<std::string> pending_;
    std::size_t pending_bytes_ = 0;
    bool frame_dropped_ = false;
    std::size_t dropped_frames_ = 0;
};

// One "detected" event of the stream, with the host's defaults applied.
struct DownloadWatchStreamEvent {
    std::string type;
    std::string path;
    std::string name;
    std::uint64_t size_bytes = 0;
};

// The event a frame carries when it is a JSON object; nothing for text that is not.
std::optional<DownloadWatchStreamEvent> parse_stream_event(std::string_view data);

// The last component of a path by the Windows rules ("\" and "/" both separate, a trailing
// separator is ignored, and a prefix — a drive "C:", a share "\\server\share", a device or a
// verbatim "\\?\" form — is no component): "C:report.pdf" gives "report.pdf". The whole path
// when it ends in a prefix, a root or "..".
std::string file_name_or_path(std::string_view path);

}  // namespace lirn::download_watch_notify
