// The stream reader over awkward pieces: lines, frames and the JSON of one event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download_watch_notify/constants.hpp"
#include "download_watch_notify/sse_reader.hpp"

namespace lirn::download_watch_notify {
namespace {

// Feeds `body` in pieces of `chunk` bytes (0: at once) and collects the frames.
std::vector<std::string> frames_of(const std::string& body, std::size_t chunk = 0,
                                   SseReader* reader_out = nullptr) {
    SseReader local;
    SseReader& reader = reader_out ? *reader_out : local;
    std::vector<std::string> frames;
    const auto on_frame = [&](const std::string& data) { frames.push_back(data); };
    if (chunk == 0) {
        EXPECT_TRUE(reader.feed(body, on_frame));
    } else {
        for (std::size_t at = 0; at < body.size(); at += chunk)
            EXPECT_TRUE(reader.feed(std::string_view(body).substr(at, chunk), on_frame));
    }
    return frames;
}

TEST(StreamReaderTest, LinesAndFramesReadTheSameInEveryPieceSize) {
    const std::string body =
        ": keepalive\n\n"
        "event: detected\r\n"
        "data:{\"a\":1}\r\n"
        "\r\n"
        "\n"                           // a second blank line does nothing
        "data:    {\"b\":\"二\",\r\n"  // several blanks; a frame in two data lines
        "data:\t\"c\":3}\n"
        "id: 7\n"
        " data: {\"ignored\":true}\n"  // a blank before "data:"
        "Data: {\"ignored\":true}\n"
        "data\n"
        "\n"
        "data: \n"         // an empty value still counts
        "data: x  \r\r\n"  // trailing white space of the value stays
        "\n"
        "data: {\"last\":1}\n";  // no blank line: lost when the body ends
    const std::vector<std::string> expected{"{\"a\":1}", "{\"b\":\"二\",\n\"c\":3}", "\nx  "};
    for (std::size_t chunk : {0u, 1u, 2u, 3u, 7u, 64u})
        EXPECT_EQ(frames_of(body, chunk), expected) << "pieces of " << chunk;
}

TEST(StreamReaderTest, ALastLineWithoutALineFeedIsReadWhenTheBodyEnds) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"data: x\n\r", {"x"}},  // the last line, "\r", is blank and ends the frame
        {"data: x\n\r\r", {"x"}}, {"data: {\"a\":1}\n\ndata: y\n\r", {"{\"a\":1}", "y"}},
        {"data: x\n", {}},  // still pending at the end: dropped
        {"data: x", {}},    // a data line at the end adds a value that is then dropped
        {"data: x\n\n", {"x"}},
    };
    for (const auto& [body, expected] : cases) {
        for (std::size_t chunk : {0u, 1u}) {
            SseReader reader;
            auto frames = frames_of(body, chunk, &reader);
            EXPECT_TRUE(reader.finish([&](const std::string& data) { frames.push_back(data); }));
            EXPECT_EQ(frames, expected) << body << " in pieces of " << chunk;
        }
    }
    // A last line that is not UTF-8 fails like any other.
    SseReader reader;
    EXPECT_TRUE(reader.feed("data: x\n\xff", [](const std::string&) {}));
    EXPECT_FALSE(reader.finish([](const std::string&) {}));
}

TEST(StreamReaderTest, InvalidUtf8EndsTheStream) {
    SseReader reader;
    int frames = 0;
    const auto count = [&](const std::string&) { ++frames; };
    EXPECT_TRUE(reader.feed("data: {}\n\n", count));
    const auto failed = reader.feed("data: \xff\xfe\n", count);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "stream did not contain valid UTF-8");
    EXPECT_EQ(frames, 1);
}

TEST(StreamReaderTest, OversizedLinesAndFramesAreDroppedAndReadingGoesOn) {
    SseReader reader;
    const std::string huge(kMaxLineBytes + 10, 'x');
    std::string body = "data: " + huge + "\ndata: {}\n\n";  // line too long
    const std::string half(kMaxFrameBytes / 2 + 1, 'y');
    body += "data: " + half + "\ndata: " + half + "\n\n";  // frame too large
    body += "data: {\"ok\":true}\n\n";
    EXPECT_EQ(frames_of(body, 4096, &reader), std::vector<std::string>{"{\"ok\":true}"});
    EXPECT_EQ(reader.dropped_frames(), 2u);
}

TEST(StreamReaderTest, EventFieldsAndTheirDefaults) {
    struct Case {
        const char* json;
        std::optional<DownloadWatchStreamEvent> event;
    };
    const Case cases[] = {
        {R"({"type":"detected","path":"/dl/a.zip","name":"A","size_bytes":12})",
         DownloadWatchStreamEvent{"detected", "/dl/a.zip", "A", 12}},
        {R"({"type":"detected","path":"C:\\dl\\b.pdf"})",
         DownloadWatchStreamEvent{"detected", "C:\\dl\\b.pdf", "b.pdf", 0}},
        {R"({"type":"detected","path":"/dl/c","name":"","size_bytes":-5})",
         DownloadWatchStreamEvent{"detected", "/dl/c", "", 0}},
        {R"({"type":"detected","path":"/d","size_bytes":12.5})",
         DownloadWatchStreamEvent{"detected", "/d", "d", 0}},
        {R"({"type":"detected","path":"/d","size_bytes":"12"})",
         DownloadWatchStreamEvent{"detected", "/d", "d", 0}},
        {R"({"type":"detected","path":"/d","size_bytes":1e3})",
         DownloadWatchStreamEvent{"detected", "/d", "d", 0}},
        {R"({"type":"disabled"})", DownloadWatchStreamEvent{"disabled", "", "", 0}},
        {R"({"path":7})", DownloadWatchStreamEvent{"", "", "", 0}},
        {"[1,2]", std::nullopt},
        {"{\"type\":", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto event = parse_stream_event(c.json);
        ASSERT_EQ(event.has_value(), c.event.has_value()) << c.json;
        if (!event)
            continue;
        EXPECT_EQ(event->type, c.event->type) << c.json;
        EXPECT_EQ(event->path, c.event->path) << c.json;
        EXPECT_EQ(event->name, c.event->name) << c.json;
        EXPECT_EQ(event->size_bytes, c.event->size_bytes) << c.json;
    }
}

TEST(StreamReaderTest, FileNameOrPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Users\\me\\Downloads\\a.zip", "a.zip"},
        {"/home/me/下载/报告.pdf", "报告.pdf"},
        {"/home/me/folder/", "folder"},
        {"mixed/sep\\name.txt", "name.txt"},
        {"C:\\", "C:\\"},
        {"C:", "C:"},
        {"C:report.pdf", "report.pdf"},  // relative to the drive's current folder
        {"\\\\server\\share", "\\\\server\\share"},
        {"\\\\server\\share\\", "\\\\server\\share\\"},
        {"//server/share", "//server/share"},
        {"\\\\server\\share\\报告.pdf", "报告.pdf"},
        {"\\\\?\\UNC\\server\\share", "\\\\?\\UNC\\server\\share"},
        {"\\\\?\\C:\\dl\\a.zip", "a.zip"},
        {"\\\\?\\C:", "\\\\?\\C:"},
        {"\\\\.\\COM1", "\\\\.\\COM1"},
        {"/", "/"},
        {"/a/..", "/a/.."},
        {"", ""},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(file_name_or_path(path), name) << path;
}

}  // namespace
}  // namespace lirn::download_watch_notify
