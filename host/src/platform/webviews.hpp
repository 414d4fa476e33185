// The web view inside each window (see windows.hpp), and the one web context all of them share.
// Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/types.hpp"

namespace plat {

// The answer to one script message. Send exactly once, on the main thread; an answer that is never
// sent reaches the page as `undefined` when the object goes away.
class ScriptReply {
  public:
    struct Sink {
        virtual ~Sink() = default;
        virtual void send(std::string text) = 0;
    };
    ScriptReply() = default;
    explicit ScriptReply(std::unique_ptr<Sink> sink) : sink_(std::move(sink)) {}
    ScriptReply(ScriptReply&&) noexcept = default;
    ScriptReply& operator=(ScriptReply&&) noexcept = default;

    bool pending() const { return sink_ != nullptr; }
    void send(std::string text) {
        if (auto s = std::move(sink_)) {
            s->send(std::move(text));
        }
    }

  private:
    std::unique_ptr<Sink> sink_;
};

struct ScriptMessage {
    std::string body;      // the posted value as text
    std::string page_uri;  // the web view's current top-level URI when it arrived
    ScriptReply reply;
};

struct LoadEvent {
    enum class Stage { started, finished };
    Stage stage = Stage::started;
    std::string url;
};

struct Navigation {
    enum class Kind { navigate, new_window };
    Kind kind = Kind::navigate;
    std::string url;
    bool user_gesture = false;
};

// `download`: what the navigation leads to is saved as a file (on_download asks where).
enum class NavigationDecision { allow, deny, download };

struct SchemeRequest {
    std::string uri;
    std::string method;
    WindowId window = 0;  // 0 when it cannot be told
    std::vector<std::pair<std::string, std::string>> headers;
    // The request's body, read only when asked for and never more than `max_bytes` of it: a longer
    // body is an error, as is one that cannot be read. Empty when the request has none. The read
    // blocks the main thread until the body is there: ask only for bodies a page sent from memory.
    std::function<Result<std::vector<std::uint8_t>>(std::size_t max_bytes)> read_body;

    // The first header of that name (case-insensitive), or nothing.
    std::optional<std::string> header(std::string_view name) const;
};

struct SchemeResponse {
    int status = 200;
    std::string reason;  // "OK" when empty and status is 200
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

// A download a page started: its address and the file name the page (or the server) suggests.
struct DownloadRequest {
    std::string url;
    std::string suggested_name;
};
// Where a download goes: a file, or nothing to cancel it. The download is written under a
// temporary name beside that file and takes its place only once complete.
using DownloadDestination = std::function<void(std::optional<std::filesystem::path>)>;

struct WebViewHandlers {
    std::function<void(WindowId, ScriptMessage)> on_script_message;
    std::function<void(WindowId, const LoadEvent&)> on_load;
    std::function<NavigationDecision(WindowId, const Navigation&)> on_navigation;
    std::function<void(WindowId)> on_web_process_terminated;
    // Asked once per download; the answer may come later (after a dialog). Without a handler,
    // downloads are cancelled.
    std::function<void(WindowId, const DownloadRequest&, DownloadDestination)> on_download;
    // The end of a download that was given a file: written there, or the error (nothing written).
    std::function<void(WindowId, const std::filesystem::path&, const Status&)> on_download_done;
};

using ScriptDone = std::function<void(Result<std::string>)>;  // the result as JSON text

class WebViews {
  public:
    virtual ~WebViews() = default;

    virtual void set_handlers(WebViewHandlers handlers) = 0;

    // Context-wide settings; effective only before the first web view is created.
    virtual Status set_data_directory(const std::filesystem::path& dir) = 0;
    virtual Status register_scheme(const std::string& scheme,
                                   std::function<SchemeResponse(const SchemeRequest&)> handler) = 0;
    // Lets a WebDriver session drive the web views (test builds only). `create_view` answers the
    // session's request for a browsing context with a window whose web view it may drive.
    virtual Status enable_automation(std::function<std::optional<WindowId>()> create_view) = 0;
    virtual bool automation_enabled() const = 0;

    virtual Status load_url(WindowId id, const std::string& url) = 0;
    virtual Result<std::string> url(WindowId id) const = 0;
    virtual Status reload(WindowId id) = 0;

    // Evaluates `script` in the top frame's main world. `done` (optional) runs on the main thread.
    virtual Status evaluate(WindowId id, const std::string& script, ScriptDone done) = 0;
    // Calls the function `body` with the named string arguments (never spliced into the source).
    virtual Status call_function(WindowId id, const std::string& body,
                                 const std::vector<std::pair<std::string, std::string>>& args,
                                 ScriptDone done) = 0;

    // Visibility of the web view inside its window (the window itself stays as it is).
    virtual Status set_visible(WindowId id, bool visible) = 0;
    virtual Result<bool> is_visible(WindowId id) const = 0;
    virtual Status set_background(WindowId id, Rgba color) = 0;
    virtual Status toggle_devtools(WindowId id) = 0;
};

}  // namespace plat
