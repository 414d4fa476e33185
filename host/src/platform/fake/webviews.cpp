/*
 * Stands in for web views with one in-memory page per window: commands change or record state in
 * that page, and no script runs. Windows adds a page through attach() when it creates a window and
 * drops it through detach() on destroy. Commands on a page go through get(), which logs them and
 * rejects unknown ids. Another group of methods plays the page's side by calling the installed
 * handlers directly, while script results are posted to the platform's loop.
 */
#include "platform/fake/fake_areas.hpp"
#include "platform/fmt.hpp"

namespace plat::fake {
namespace {

// Writes a reply into a slot shared with the caller of post_message(), so the reply may also
// arrive after that call has returned.
struct SlotReply final : ScriptReply::Sink {
    explicit SlotReply(std::shared_ptr<std::optional<std::string>> reply_slot)
        : slot(std::move(reply_slot)) {}
    void send(std::string text) override { *slot = std::move(text); }
    std::shared_ptr<std::optional<std::string>> slot;
};

}  // namespace

WebViews::WebViews(Platform& platform) : platform_(platform) {}

void WebViews::set_handlers(WebViewHandlers handlers) {
    handlers_ = std::move(handlers);
}

Status WebViews::set_data_directory(const std::filesystem::path& dir) {
    calls_of(platform_).record("webviews.set_data_directory " + dir.string());
    data_dir_ = dir;
    return {};
}

Status WebViews::register_scheme(const std::string& scheme,
                                 std::function<SchemeResponse(const SchemeRequest&)> handler) {
    calls_of(platform_).record("webviews.register_scheme " + scheme);
    // Registering a scheme again replaces its handler. The key carries no colon, because lookups
    // use the text before it.
    schemes_[scheme] = std::move(handler);
    return {};
}

Status WebViews::enable_automation(std::function<std::optional<WindowId>()> create_view) {
    calls_of(platform_).record("webviews.enable_automation");
    automation_ = std::move(create_view);
    return {};
}

std::optional<WindowId> WebViews::automation_create_view() {
    return automation_ ? automation_() : std::nullopt;
}

void WebViews::attach(WindowId id, const WebViewSpec& spec) {
    FakePage page;
    page.spec = spec;
    page.url = spec.url;
    page.background = spec.background;
    // Replaces a page already stored under this id. The start URL raises no load event;
    // finish_load() plays those.
    pages_[id] = std::move(page);
}

void WebViews::detach(WindowId id) {
    pages_.erase(id);
}

Result<FakePage*> WebViews::get(WindowId id, std::string_view op) {
    // Logged before the lookup, so a call on a missing view still shows up in the record.
    calls_of(platform_).record(plat::fmt("webviews.{} {}", op, id));
    auto it = pages_.find(id);
    if (it == pages_.end()) {
        return std::unexpected(plat::fmt("web view {} does not exist", id));
    }
    // Points at the stored entry, so callers change the page in place and must not keep the
    // pointer past detach().
    return &it->second;
}

const FakePage* WebViews::page(WindowId id) const {
    auto it = pages_.find(id);
    return it == pages_.end() ? nullptr : &it->second;
}

Status WebViews::load_url(WindowId id, const std::string& url) {
    auto page = get(id, "load_url");
    if (!page) {
        return std::unexpected(page.error());
    }
    (*page)->url = url;
    return {};
}

Result<std::string> WebViews::url(WindowId id) const {
    auto it = pages_.find(id);
    if (it == pages_.end()) {
        return std::unexpected(plat::fmt("web view {} does not exist", id));
    }
    return it->second.url;
}

Status WebViews::reload(WindowId id) {
    auto page = get(id, "reload");
    if (!page) {
        return std::unexpected(page.error());
    }
    return {};
}

Status WebViews::evaluate(WindowId id, const std::string& script, ScriptDone done) {
    auto page = get(id, "evaluate");
    if (!page) {
        return std::unexpected(page.error());
    }
    // Tested after get(), so a refused script is logged as a call, but it is not kept in the page
    // and its done callback is not run. An id with no entry reads as false.
    if (failing_scripts_[id]) {
        return std::unexpected(std::string("the page cannot run scripts now"));
    }
    (*page)->evaluated.push_back(script);
    // The result is the text null whatever the script was, and it is posted to the loop instead of
    // being delivered inside this call.
    if (done) {
        platform_.loop().post([done = std::move(done)] { done(std::string("null")); });
    }
    return {};
}

Status WebViews::call_function(WindowId id, const std::string& body,
                               const std::vector<std::pair<std::string, std::string>>& args,
                               ScriptDone done) {
    auto page = get(id, "call_function");
    if (!page) {
        return std::unexpected(page.error());
    }
    if (failing_scripts_[id]) {
        return std::unexpected(std::string("the page cannot run scripts now"));
    }
    (*page)->calls.push_back(FakeScriptCall{body, args});
    if (done) {
        platform_.loop().post([done = std::move(done)] { done(std::string("null")); });
    }
    return {};
}

Status WebViews::set_visible(WindowId id, bool visible) {
    auto page = get(id, visible ? "show_webview" : "hide_webview");
    if (!page) {
        return std::unexpected(page.error());
    }
    (*page)->visible = visible;
    return {};
}

Result<bool> WebViews::is_visible(WindowId id) const {
    auto it = pages_.find(id);
    if (it == pages_.end()) {
        return std::unexpected(plat::fmt("web view {} does not exist", id));
    }
    return it->second.visible;
}

Status WebViews::set_background(WindowId id, Rgba color) {
    auto page = get(id, "set_background");
    if (!page) {
        return std::unexpected(page.error());
    }
    (*page)->background = color;
    return {};
}

Status WebViews::toggle_devtools(WindowId id) {
    auto page = get(id, "toggle_devtools");
    if (!page) {
        return std::unexpected(page.error());
    }
    (*page)->devtools_open = !(*page)->devtools_open;
    return {};
}

std::shared_ptr<std::optional<std::string>> WebViews::post_message(WindowId id, std::string body,
                                                                   std::optional<std::string> uri) {
    // Stays empty when the page or the message handler is missing, so an empty slot means only
    // that no reply was sent.
    auto slot = std::make_shared<std::optional<std::string>>();
    auto it = pages_.find(id);
    if (it == pages_.end() || !handlers_.on_script_message) {
        return slot;
    }
    ScriptMessage msg{std::move(body), uri.value_or(it->second.url),
                      ScriptReply(std::make_unique<SlotReply>(slot))};
    handlers_.on_script_message(id, std::move(msg));
    return slot;
}

void WebViews::finish_load(WindowId id) {
    auto it = pages_.find(id);
    if (it == pages_.end() || !handlers_.on_load) {
        return;
    }
    // A copy, since the handler may change the page's URL or close the window during the first
    // event; both events then carry the same URL.
    std::string url = it->second.url;
    handlers_.on_load(id, LoadEvent{LoadEvent::Stage::started, url});
    handlers_.on_load(id, LoadEvent{LoadEvent::Stage::finished, url});
}

bool WebViews::navigate(WindowId id, const std::string& url, bool user_gesture) {
    auto it = pages_.find(id);
    if (it == pages_.end()) {
        return false;
    }
    // With no handler the navigation is allowed. A download decision records the URL, and both it
    // and a denial leave the page's own URL as it was.
    const NavigationDecision decision =
        handlers_.on_navigation
            ? handlers_.on_navigation(id, Navigation{Navigation::Kind::navigate, url, user_gesture})
            : NavigationDecision::allow;
    if (decision == NavigationDecision::download) {
        downloads_.push_back(url);
        return false;
    }
    if (decision == NavigationDecision::deny) {
        return false;
    }
    it->second.url = url;
    return true;
}

std::shared_ptr<DownloadAnswer> WebViews::ask_download_destination(WindowId id,
                                                                   const DownloadRequest& request) {
    // Two levels of optional: empty outside means not answered yet, empty inside means answered
    // without a target path. It is shared so the handler may answer after this method returns, and
    // the first answer counts.
    auto answer = std::make_shared<DownloadAnswer>();
    if (!handlers_.on_download) {
        answer->emplace(std::nullopt);
        return answer;
    }
    handlers_.on_download(id, request, [answer](std::optional<std::filesystem::path> target) {
        if (!answer->has_value()) {
            answer->emplace(std::move(target));
        }
    });
    return answer;
}

void WebViews::finish_download(WindowId id, const std::filesystem::path& target,
                               const Status& status) {
    if (handlers_.on_download_done) {
        handlers_.on_download_done(id, target, status);
    }
}

bool WebViews::open_new_window(WindowId id, const std::string& url) {
    // Unlike in navigate(), a missing handler refuses here.
    if (!handlers_.on_navigation) {
        return false;
    }
    return handlers_.on_navigation(id, Navigation{Navigation::Kind::new_window, url, true}) ==
           NavigationDecision::allow;
}

Result<SchemeResponse> WebViews::request(const std::string& uri, WindowId from) {
    auto colon = uri.find(':');
    if (colon == std::string::npos) {
        return std::unexpected("not a URI: " + uri);
    }
    auto it = schemes_.find(uri.substr(0, colon));
    if (it == schemes_.end()) {
        return std::unexpected("no handler for " + uri);
    }
    return it->second(SchemeRequest{uri, "GET", from, {}, {}});
}

Result<SchemeResponse> WebViews::post(const std::string& uri, WindowId from,
                                      std::vector<std::pair<std::string, std::string>> headers,
                                      std::vector<std::uint8_t> body) {
    auto it = schemes_.find(uri.substr(0, uri.find(':')));
    if (it == schemes_.end()) {
        return std::unexpected("no handler for " + uri);
    }
    // Shared so the body reader, and its copies, still own the bytes if the handler keeps the
    // request after post() returns.
    auto shared = std::make_shared<std::vector<std::uint8_t>>(std::move(body));
    SchemeRequest req{uri, "POST", from, std::move(headers),
                      [shared](std::size_t max_bytes) -> Result<std::vector<std::uint8_t>> {
                          // The limit is inclusive: a 10-byte body passes with max_bytes 10 and
                          // fails with 9. A successful read returns a copy, so reading twice gives
                          // the same bytes.
                          if (shared->size() > max_bytes)
                              return std::unexpected(std::string("the body is too large"));
                          return *shared;
                      }};
    return it->second(req);
}

}  // namespace plat::fake
