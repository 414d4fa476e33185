// The web views: one shared web context (one website-data folder, the page scheme, automation),
// one user-content manager per view carrying its scripts and its message channel.
#include "platform/webviews.hpp"

#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "platform/download_file.hpp"
#include "platform/fmt.hpp"
#include "platform/gtk/gtk_backend.hpp"

namespace plat::gtk {
namespace {

// Answers a script message on the main thread; the WebKit reply object is released there too.
class GtkScriptReply final : public ScriptReply::Sink {
  public:
    // Both objects are borrowed from the signal that delivers the message, so a reference is taken
    // on each. That lets the answer be sent after on_message has returned.
    GtkScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))) {}
    // The two pointers are copied to locals because this object is gone by the time an idle
    // callback runs. A thread that owns the default main context releases them on the spot; any
    // other caller hands them to that context's loop.
    ~GtkScriptReply() override {
        auto* reply = reply_;
        auto* context = context_;
        auto release = [](gpointer r, gpointer c) {
            webkit_script_message_reply_unref(static_cast<WebKitScriptMessageReply*>(r));
            g_object_unref(c);
        };
        if (g_main_context_is_owner(g_main_context_default())) {
            release(reply, context);
            return;
        }
        auto* pair = new std::pair<gpointer, gpointer>(reply, context);
        // The idle source fires once: G_SOURCE_REMOVE takes it off the loop after it has dropped
        // both references and freed the pair that carried them.
        g_idle_add(
            [](gpointer p) -> gboolean {
                auto* pr = static_cast<std::pair<gpointer, gpointer>*>(p);
                webkit_script_message_reply_unref(
                    static_cast<WebKitScriptMessageReply*>(pr->first));
                g_object_unref(pr->second);
                delete pr;
                return G_SOURCE_REMOVE;
            },
            pair);
    }
    // The text reaches the page as a JavaScript string, not as parsed JSON. It is passed as a C
    // string, so it ends at the first null character.
    void send(std::string text) override {
        JSCValue* value = jsc_value_new_string(context_, text.c_str());
        webkit_script_message_reply_return_value(reply_, value);
        g_object_unref(value);
    }

  private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

// The record behind one window id. Its pointers are borrowed: create() drops its own reference to
// the content manager, and the widget's lifetime is governed outside this record, so the entry has
// to be forgotten when the widget goes.
struct View {
    WindowId id = 0;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    std::string handler_name;
};

// Carries the callback through WebKit's untyped user-data pointer. It is allocated per script run
// and freed by finish_script.
struct ScriptCall {
    ScriptDone done;
};

// A download that was given a file: WebKit writes it to `temporary`, which takes the target's
// place once WebKit reports the download finished without a failure.
struct Transfer {
    // May be empty, in which case the file is still moved or discarded and nobody is told.
    std::function<void(WindowId, const std::filesystem::path&, const Status&)> done;
    WindowId id = 0;
    std::filesystem::path target;
    std::filesystem::path temporary;
    std::optional<std::string> error;  // set by "failed" (which comes before "finished")
};

// Only records the message, copied because the GError belongs to the emitter. Cleaning up and
// reporting are left to on_transfer_finished, so the outcome is reported once.
void on_transfer_failed(WebKitDownload*, GError* error, gpointer data) {
    static_cast<Transfer*>(data)->error = error != nullptr ? error->message : "the download failed";
}

// Runs after a failure as well as after a success; the recorded error tells the two apart. The
// Transfer is not deleted here, since the signal connection owns it.
void on_transfer_finished(WebKitDownload*, gpointer data) {
    auto* t = static_cast<Transfer*>(data);
    Status status;
    if (t->error) {
        discard_temporary(t->temporary);
        status = std::unexpected(*t->error);
    } else {
        // The move can fail too, and its status is what the caller then receives, so a complete
        // transfer may still be reported as an error.
        status = move_into_place(t->temporary, t->target);
    }
    if (t->done) {
        t->done(t->id, t->target, status);
    }
}

// Gives the download its file, or cancels it.
void place_download(
    WebKitDownload* download, WindowId id, std::optional<std::filesystem::path> target,
    std::function<void(WindowId, const std::filesystem::path&, const Status&)> done) {
    // No target means the request was turned down. Nothing is connected yet, so the download is
    // cancelled without any call to done.
    if (!target) {
        webkit_download_cancel(download);
        return;
    }
    auto* transfer = new Transfer{std::move(done), id, *target, temporary_beside(*target), {}};
    // The destination is handed over as a file URI. The conversion returns null for a path it
    // can't express, such as a relative one; then no signal is connected yet, so this branch has
    // to report the error and free the transfer itself.
    gchar* uri = g_filename_to_uri(transfer->temporary.c_str(), nullptr, nullptr);
    if (uri == nullptr) {
        webkit_download_cancel(download);
        if (transfer->done) {
            transfer->done(id, *target, std::unexpected(std::string("not a valid file name")));
        }
        delete transfer;
        return;
    }
    // This connection merely borrows the transfer. The "finished" connection below owns it through
    // its destroy notify, which deletes it when that closure is released, so neither handler may
    // free it.
    g_signal_connect(download, "failed", G_CALLBACK(on_transfer_failed), transfer);
    g_signal_connect_data(
        download, "finished", G_CALLBACK(on_transfer_finished), transfer,
        [](gpointer t, GClosure*) { delete static_cast<Transfer*>(t); }, GConnectFlags(0));
    // If something already exists under the temporary name, the download fails instead of
    // replacing it. The final target is dealt with later, by move_into_place.
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
}

// Completes both evaluate and call_function. Each asynchronous start has its own matching finish
// function, and is_call picks it. The unique_ptr frees the ScriptCall on every path out.
void finish_script(GObject* source, GAsyncResult* result, gpointer data, bool is_call) {
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GError* error = nullptr;
    JSCValue* value = is_call ? webkit_web_view_call_async_javascript_function_finish(
                                    WEBKIT_WEB_VIEW(source), result, &error)
                              : webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source),
                                                                           result, &error);
    // Without a callback the result is still collected above and released here, because the finish
    // call passes ownership of the value or the error to this function.
    if (!call->done) {
        if (value != nullptr) {
            g_object_unref(value);
        }
        if (error != nullptr) {
            g_error_free(error);
        }
        return;
    }
    if (value == nullptr) {
        // The message is copied before the error that holds it is freed.
        std::string text = error != nullptr ? error->message : "the script failed";
        if (error != nullptr) {
            g_error_free(error);
        }
        call->done(std::unexpected(text));
        return;
    }
    // The result is reported as JSON text: a script yielding 2 gives 2, the string a gives "a"
    // with its quotes. Undefined has no JSON form, and a value that can't be serialised gives a
    // null pointer, so both are reported as null.
    std::string json = "null";
    if (!jsc_value_is_undefined(value)) {
        if (gchar* j = jsc_value_to_json(value, 0)) {
            json = j;
            g_free(j);
        }
    }
    // The JSON text is already an independent copy, so the value can go before the callback runs,
    // whatever the callback does next.
    g_object_unref(value);
    call->done(json);
}

// Hidden, minimised or covered pages keep their timers, animations and process at full speed.
void disable_background_throttling(WebKitSettings* settings) {
#if WEBKIT_CHECK_VERSION(2, 42, 0)
    // These are WebKit's own feature identifiers and must match exactly. One that the installed
    // WebKit doesn't list matches nothing in the loop and is passed over without an error.
    static constexpr const char* kThrottles[] = {"HiddenPageDOMTimerThrottling",
                                                 "HiddenPageCSSAnimationSuspension",
                                                 "PageVisibilityBasedProcessSuppression"};
    // The list is owned here and released after the loop; the features taken from it are borrowed
    // and must not be used after that.
    WebKitFeatureList* all = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(all, i);
        for (const char* id : kThrottles) {
            if (std::strcmp(webkit_feature_get_identifier(feature), id) == 0) {
                webkit_settings_set_feature_enabled(settings, feature, FALSE);
            }
        }
    }
    webkit_feature_list_unref(all);
#else
    (void)settings;
#endif
}

// A page request's body, read in slices so that a longer one than allowed is never held whole.
// The read blocks: a body the page sent from memory (a typed array) is there at once, but one of
// another kind (a Blob) is fed through this thread's loop and would stall it, so callers read only
// bodies whose sender they trust to send from memory.
Result<std::vector<std::uint8_t>> read_request_body(WebKitURISchemeRequest* request,
                                                    std::size_t max_bytes) {
    // A request without a body gives an empty vector and counts as success, so callers can't tell
    // it from a body of zero bytes.
    std::vector<std::uint8_t> body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr)
        return body;
    constexpr std::size_t kSlice = std::size_t{1} << 20;
    // A placeholder that is not returned as it stands: each break below first sets either an error
    // or the finished body.
    Result<std::vector<std::uint8_t>> out = std::unexpected(std::string());
    for (;;) {
        // Checked before another slice is added, so the buffer's size stays within max_bytes plus
        // one slice. With a limit of 1.5 MiB and a body of 3 MiB, two slices are read, then 2 MiB
        // exceeds the limit and the third is not started.
        if (body.size() > max_bytes) {
            out = std::unexpected(plat::fmt("the body is larger than {} bytes", max_bytes));
            break;
        }
        const std::size_t at = body.size();
        body.resize(at + kSlice);
        gsize got = 0;
        GError* error = nullptr;
        // This call returns fewer bytes than asked only at the end of the stream or on an error,
        // which is why a short count can be taken as the end below.
        if (!g_input_stream_read_all(stream, body.data() + at, kSlice, &got, nullptr, &error)) {
            out = std::unexpected(plat::fmt("reading the body failed: {}",
                                            error != nullptr ? error->message : "unknown error"));
            g_clear_error(&error);
            break;
        }
        // Cuts off the unfilled part of the slice, so the size equals the bytes really read. The
        // limit checks and the next offset both depend on it.
        body.resize(at + got);
        if (got < kSlice) {
            // The last slice needs its own check because the loop doesn't come round again. A body
            // of exactly 1 MiB under a limit of 1 MiB fills one slice, then reads zero bytes, and
            // passes because the comparison is strict.
            if (body.size() > max_bytes)
                out = std::unexpected(plat::fmt("the body is larger than {} bytes", max_bytes));
            else
                out = std::move(body);
            break;
        }
    }
    g_object_unref(stream);
    return out;
}

}  // namespace

// Owns the context and the per-view records. The context is built when the first view is created,
// so the settings it depends on are gathered first. The WebKit callbacks get this object as a raw
// pointer, so it has to outlive the views and the context that can still emit signals.
class WebViews final : public plat::WebViews {
  public:
    explicit WebViews(Platform& platform) : platform_(platform) {}

    // The context is null when no view was ever created.
    ~WebViews() override {
        if (context_ != nullptr) {
            g_object_unref(context_);
        }
    }

    void set_handlers(WebViewHandlers handlers) override { handlers_ = std::move(handlers); }

    Status set_data_directory(const std::filesystem::path& dir) override {
        // The folder is read once, while the context is built, so a later change would have no
        // effect and is refused. An empty path selects WebKit's default locations.
        if (context_ != nullptr) {
            return std::unexpected(std::string("the web context exists already"));
        }
        data_dir_ = dir;
        return {};
    }

    Status register_scheme(const std::string& scheme,
                           std::function<SchemeResponse(const SchemeRequest&)> handler) override {
        // The map serves both orders of calls. Before the context exists the handler is only
        // stored, and context() installs it later; once it exists, the scheme is installed right
        // away. Registering a name again replaces the stored handler.
        schemes_[scheme] = std::move(handler);
        if (context_ != nullptr) {
            install_scheme(scheme);
        }
        return {};
    }

    Status enable_automation(std::function<std::optional<WindowId>()> create_view) override {
#ifdef LIRN_AUTOMATION
        // Permission for automation is given to the context while it is built, so this has to come
        // before the first view.
        if (context_ != nullptr) {
            return std::unexpected(std::string("the web context exists already"));
        }
        automation_ = std::move(create_view);
        return {};
#else
        (void)create_view;
        return std::unexpected(std::string("this build has no automation"));
#endif
    }

    bool automation_enabled() const override {
        // The stored callback doubles as the switch: automation counts as enabled once a non-empty
        // create_view was accepted.
        return static_cast<bool>(automation_);
    }

    Status load_url(WindowId id, const std::string& url) override {
        // Success only means that the view exists and the load was requested. Its progress arrives
        // through the on_load handler.
        return with(id, [&](View& v) { webkit_web_view_load_uri(v.view, url.c_str()); });
    }

    Result<std::string> url(WindowId id) const override {
        auto* v = find(id);
        if (v == nullptr) {
            return missing(id);
        }
        // WebKit has no address for a view that has not loaded anything, and that is reported as
        // an empty string, not as an error.
        const gchar* uri = webkit_web_view_get_uri(v->view);
        return std::string(uri != nullptr ? uri : "");
    }

    Status reload(WindowId id) override {
        return with(id, [](View& v) { webkit_web_view_reload(v.view); });
    }

    Status evaluate(WindowId id, const std::string& script, ScriptDone done) override {
        // If the view is missing, the error is returned and done is not called. Otherwise done is
        // moved into a ScriptCall, and finish_script runs it later with the result or the script's
        // error.
        return with(id, [&](View& v) {
            webkit_web_view_evaluate_javascript(
                v.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                nullptr,
                [](GObject* s, GAsyncResult* r, gpointer d) { finish_script(s, r, d, false); },
                new ScriptCall{std::move(done)});
        });
    }

    Status call_function(WindowId id, const std::string& body,
                         const std::vector<std::pair<std::string, std::string>>& args,
                         ScriptDone done) override {
        // The body runs as an async function whose parameters are the given names, so values need
        // no quoting into the script, and a returned promise is awaited. With the argument name
        // set to Ann, the body "return name.length" reports 3.
        return with(id, [&](View& v) {
            GVariantBuilder builder;
            g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
            // Every value is passed as a string, so numbers or objects have to be encoded by the
            // caller and decoded in the body. String variants require valid UTF-8.
            for (const auto& [name, value] : args) {
                g_variant_builder_add(&builder, "{sv}", name.c_str(),
                                      g_variant_new_string(value.c_str()));
            }
            GVariant* arguments = g_variant_builder_end(&builder);
            webkit_web_view_call_async_javascript_function(
                v.view, body.c_str(), static_cast<gssize>(body.size()), arguments, nullptr, nullptr,
                nullptr,
                [](GObject* s, GAsyncResult* r, gpointer d) { finish_script(s, r, d, true); },
                new ScriptCall{std::move(done)});
        });
    }

    Status set_visible(WindowId id, bool visible) override {
        return with(id, [&](View& v) { gtk_widget_set_visible(GTK_WIDGET(v.view), visible); });
    }

    Result<bool> is_visible(WindowId id) const override {
        auto* v = find(id);
        if (v == nullptr) {
            return std::unexpected(missing(id).error());
        }
        // This is the widget's own visibility flag. It stays true while a parent or the whole
        // window is hidden.
        return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(v->view)));
    }

    Status set_background(WindowId id, Rgba color) override {
        return with(id, [&](View& v) {
            // GdkRGBA takes channels from 0 to 1. The divisor is a floating-point number so that
            // fractions survive: 51 becomes 0.2.
            GdkRGBA c{color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0};
            webkit_web_view_set_background_color(v.view, &c);
        });
    }

    Status toggle_devtools(WindowId id) override {
        return with(id, [](View& v) {
            WebKitSettings* settings = webkit_web_view_get_settings(v.view);
            // The inspector depends on this setting, so it is switched on even for a view created
            // without devtools, and it stays on after the inspector is closed.
            webkit_settings_set_enable_developer_extras(settings, TRUE);
            WebKitWebInspector* inspector = webkit_web_view_get_inspector(v.view);
            // The inspector has a web view of its own once it is shown; its presence is what
            // decides between closing and showing.
            if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
                webkit_web_inspector_close(inspector);
            } else {
                webkit_web_inspector_show(inspector);
            }
        });
    }

    WebKitWebView* create(WindowId id, const WebViewSpec& spec);
    // Drops the record only; the widget and its signal connections are untouched. Signals that
    // still arrive find no record, so loads and messages go unreported and navigation is denied.
    void forget(WindowId id) {
        views_.erase(id);
    }

    // The result is borrowed and valid until the id is forgotten. Adding other views does not move
    // it, because the map holds each record through its own pointer.
    View* find(WindowId id) const {
        auto it = views_.find(id);
        return it == views_.end() ? nullptr : it->second.get();
    }

  private:
    static Result<std::string> missing(WindowId id) {
        return std::unexpected(plat::fmt("web view {} does not exist", id));
    }
    // Runs the action at once, within this call, so actions may capture the caller's arguments by
    // reference. Failures inside the action are not seen here.
    template <class F>
    Status with(WindowId id, F&& f) {
        auto* v = find(id);
        if (v == nullptr) {
            return std::unexpected(plat::fmt("web view {} does not exist", id));
        }
        f(*v);
        return {};
    }

    WebKitWebContext* context();
    void install_scheme(const std::string& scheme);
    // Signals deliver the widget, not the id, so the records are searched. Null means the view is
    // not recorded yet or was already forgotten, and each caller has to handle it.
    View* view_of(WebKitWebView* view) const {
        for (const auto& [id, v] : views_) {
            if (v->view == view) {
                return v.get();
            }
        }
        return nullptr;
    }

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data);
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer data);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data);
    static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                              gpointer data);
    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data);
    static gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested,
                                          gpointer data);
    // Returning null tells WebKit that no view is provided for a page's request to open a window.
    // Such requests reach the application through on_decide_policy, as new_window navigations.
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
        return nullptr;
    }
#ifdef LIRN_AUTOMATION
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer data);
    static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data);
#endif

    Platform& platform_;
    WebViewHandlers handlers_;
    WebKitWebContext* context_ = nullptr;
    std::filesystem::path data_dir_;
    std::map<std::string, std::function<SchemeResponse(const SchemeRequest&)>> schemes_;
    std::function<std::optional<WindowId>()> automation_;
    std::map<WindowId, std::unique_ptr<View>> views_;
};

std::unique_ptr<plat::WebViews> make_webviews(Platform& platform) {
    return std::make_unique<WebViews>(platform);
}

WebKitWebContext* WebViews::context() {
    // Later calls return the same context, which is how unrelated views come to share website data
    // and schemes.
    if (context_ != nullptr) {
        return context_;
    }
    WebKitWebsiteDataManager* data = nullptr;
    if (!data_dir_.empty()) {
        const std::string base = data_dir_.string();
        // The cache goes into a subfolder of the data folder, so one directory holds everything:
        // /x for the data gives /x/cache.
        const std::string cache = (data_dir_ / "cache").string();
        data = webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                               "base-cache-directory", cache.c_str(), nullptr);
    } else {
        data = webkit_website_data_manager_new(nullptr);
    }
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    // Pages come from the embedded assets, so there is no network cache to speak of; the memory
    // cache is what lets a module the page preloaded be used without a second request, and a
    // window sharing a web process reuse the scripts and styles already decoded there.
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    // Schemes registered so far are installed before create() makes its view, so the first page
    // can already be loaded from one of them.
    for (const auto& [scheme, handler] : schemes_) {
        install_scheme(scheme);
    }
    // Downloads are announced on the context, so one connection covers the views that use it;
    // on_decide_destination later works out which view a download belongs to.
    g_signal_connect(context_, "download-started", G_CALLBACK(on_download_started), this);
#ifdef LIRN_AUTOMATION
    if (automation_) {
        webkit_web_context_set_automation_allowed(context_, TRUE);
        g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
    }
#endif
    return context_;
}

void WebViews::install_scheme(const std::string& scheme) {
    // Requires an existing context. All schemes share one callback, which finds the right handler
    // by name when a request arrives.
    webkit_web_context_register_uri_scheme(context_, scheme.c_str(), &WebViews::on_scheme_request,
                                           this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    // A secure origin (Web Locks, crypto.subtle, …) whose pages may call the back end with CORS.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

// Copies the request into plain types, runs the handler and answers, all before returning. Both
// ways out finish the request, since otherwise the page would wait for an answer.
void WebViews::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<WebViews*>(data);
    SchemeRequest req;
    const gchar* uri = webkit_uri_scheme_request_get_uri(request);
    req.uri = uri != nullptr ? uri : "";
    const gchar* method = webkit_uri_scheme_request_get_http_method(request);
    req.method = method != nullptr ? method : "GET";
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        SoupMessageHeadersIter it;
        soup_message_headers_iter_init(&it, headers);
        const char* name = nullptr;
        const char* value = nullptr;
        // Repeated header names are kept as separate entries, in the order they are delivered.
        while (soup_message_headers_iter_next(&it, &name, &value))
            req.headers.emplace_back(name, value);
    }
    // The request outlives the handler's call: it is finished below, before this returns.
    req.read_body = [request](std::size_t max_bytes) {
        return read_request_body(request, max_bytes);
    };
    // A request from a view without a record leaves req.window at its default, so handlers can't
    // count on a window being named.
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
        if (View* v = self->view_of(view)) {
            req.window = v->id;
        }
    }
    const gchar* scheme = webkit_uri_scheme_request_get_scheme(request);
    auto it = self->schemes_.find(scheme != nullptr ? scheme : "");
    if (it == self->schemes_.end()) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no handler");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    SchemeResponse res = it->second(req);
    // Moving the body to the heap lets WebKit stream it without a copy. The vector is deleted by
    // the bytes' free function when their last reference goes, which may be well after this method
    // has returned.
    auto* body = new std::vector<std::uint8_t>(std::move(res.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(),
        [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    // A reason given by the handler wins. Without one, status 200 is sent as OK, while for example
    // 404 gets no phrase at all.
    webkit_uri_scheme_response_set_status(
        response, static_cast<guint>(res.status),
        res.reason.empty() ? (res.status == 200 ? "OK" : nullptr) : res.reason.c_str());
    if (!res.content_type.empty()) {
        webkit_uri_scheme_response_set_content_type(response, res.content_type.c_str());
    }
    if (!res.headers.empty()) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : res.headers) {
            soup_message_headers_append(headers, name.c_str(), value.c_str());
        }
        webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    }
    webkit_uri_scheme_request_finish_with_response(request, response);
    // These release only the local references; the request keeps what it still needs to deliver
    // the body.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// The order matters: the context first, then the scripts and the message channel on the content
// manager, then the view built with both, then its settings and signals, then its record, and the
// first load last.
WebKitWebView* WebViews::create(WindowId id, const WebViewSpec& spec) {
    WebKitWebContext* ctx = context();
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    for (const auto& s : spec.user_scripts) {
        // The script runs at document start, before the page's own scripts. The two null lists set
        // no address filter, so it applies to whatever page the view loads.
        WebKitUserScript* script =
            webkit_user_script_new(s.source.c_str(),
                                   s.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                     : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    auto v = std::make_unique<View>();
    v->id = id;
    v->content = content;
    v->handler_name = spec.message_handler;
    // An empty name means the view gets no message channel. Otherwise the name becomes the
    // signal's detail, so a handler called bridge listens to
    // script-message-with-reply-received::bridge and hears only messages sent to that name.
    if (!spec.message_handler.empty()) {
        webkit_user_content_manager_register_script_message_handler_with_reply(
            content, spec.message_handler.c_str(), nullptr);
        const std::string signal = "script-message-with-reply-received::" + spec.message_handler;
        g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), this);
    }
    const gboolean automated = automation_ ? TRUE : FALSE;
    // If the named view no longer exists, this is null and the new view is built on the shared
    // context instead, without an error.
    const View* related = spec.share_process_with ? find(*spec.share_process_with) : nullptr;
    // A related view takes its context and automation state from the view it shares a process
    // with; settings and the user content (the bridge with its own token) stay this view's own.
    auto* view =
        related != nullptr
            ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related->view,
                                           "user-content-manager", content, nullptr))
            : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx,
                                           "user-content-manager", content,
                                           "is-controlled-by-automation", automated, nullptr));
    g_object_unref(content);  // the view holds it
    v->view = view;
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, spec.devtools);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    if (!spec.background_throttling) {
        disable_background_throttling(settings);
    }
    // Transparency takes precedence: a background colour in the same spec is ignored. With
    // neither, WebKit's default background stays.
    if (spec.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view, &clear);
    } else if (spec.background) {
        GdkRGBA c{spec.background->r / 255.0, spec.background->g / 255.0,
                  spec.background->b / 255.0, spec.background->a / 255.0};
        webkit_web_view_set_background_color(view, &c);
    }
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), this);
    g_signal_connect(view, "create", G_CALLBACK(on_create), this);
    // An existing entry is not replaced by emplace, so the id must be free: a reused one has to be
    // forgotten first, or callbacks would not recognise the new view.
    views_.emplace(id, std::move(v));
    // Loading starts only after the record is stored, because on_decide_policy denies navigation
    // in a view it can't find.
    if (!spec.url.empty()) {
        webkit_web_view_load_uri(view, spec.url.c_str());
    }
    return view;
}

gboolean WebViews::on_message(WebKitUserContentManager* content, JSCValue* value,
                              WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<WebViews*>(data);
    View* v = nullptr;
    // The signal comes from the content manager, not from the view. Since create() makes one
    // manager for each view, comparing managers identifies the sender.
    for (const auto& [id, candidate] : self->views_) {
        if (candidate->content == content) {
            v = candidate.get();
            break;
        }
    }
    if (v == nullptr || !self->handlers_.on_script_message) {
        return FALSE;  // an automatic undefined answer
    }
    ScriptMessage message;
    // Only a string is taken over as the body. Any other value is still delivered, with an empty
    // body, so the handler has to cope with that.
    if (jsc_value_is_string(value)) {
        gchar* text = jsc_value_to_string(value);
        message.body = text != nullptr ? text : "";
        g_free(text);
    }
    // This is the address of the view's main page, including when a script in a frame sent the
    // message.
    const gchar* uri = webkit_web_view_get_uri(v->view);
    message.page_uri = uri != nullptr ? uri : "";
    message.reply =
        ScriptReply(std::make_unique<GtkScriptReply>(reply, jsc_value_get_context(value)));
    self->handlers_.on_script_message(v->id, std::move(message));
    // Tells WebKit that the answer comes through the reply object, possibly later. The handler now
    // owns that reply.
    return TRUE;
}

void WebViews::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebViews*>(data);
    // Redirects and commits are dropped. WebKit also emits the finished event after a failed load,
    // so the finished stage does not by itself mean success.
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) {
        return;
    }
    View* v = self->view_of(view);
    if (v == nullptr || !self->handlers_.on_load) {
        return;
    }
    const gchar* uri = webkit_web_view_get_uri(view);
    LoadEvent e{
        event == WEBKIT_LOAD_STARTED ? LoadEvent::Stage::started : LoadEvent::Stage::finished,
        uri != nullptr ? uri : ""};
    self->handlers_.on_load(v->id, e);
}

gboolean WebViews::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<WebViews*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // Nothing is downloaded into the application's windows by showing it.
        if (!webkit_response_policy_decision_is_mime_type_supported(
                WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // FALSE leaves displayable content to WebKit's default handling. Types it can't show are
        // ignored above, so the current page stays.
        return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const gchar* uri = webkit_uri_request_get_uri(request);
    Navigation nav;
    nav.kind = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? Navigation::Kind::new_window
                                                                     : Navigation::Kind::navigate;
    nav.url = uri != nullptr ? uri : "";
    nav.user_gesture = webkit_navigation_action_is_user_gesture(action);
    View* v = self->view_of(view);
    // Deny is the starting value, so a view without a record or a missing handler blocks the
    // navigation.
    NavigationDecision d = NavigationDecision::deny;
    if (v != nullptr && self->handlers_.on_navigation) {
        d = self->handlers_.on_navigation(v->id, nav);
    }
    // A download is honoured for both kinds, but allow only for a navigation within the view.
    // Allowing a new window still ends in ignore, so the handler must open the address itself if
    // it wants one.
    if (d == NavigationDecision::download) {
        webkit_policy_decision_download(decision);
    } else if (d == NavigationDecision::allow && nav.kind == Navigation::Kind::navigate) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

void WebViews::on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                             gpointer data) {
    auto* self = static_cast<WebViews*>(data);
    View* v = self->view_of(view);
    if (v != nullptr && self->handlers_.on_web_process_terminated) {
        self->handlers_.on_web_process_terminated(v->id);
    }
}

void WebViews::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    // The destination is asked for separately on each download. The pointer passed on is still the
    // WebViews object, which the next callback expects.
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
}

gboolean WebViews::on_decide_destination(WebKitDownload* download, const gchar* suggested,
                                         gpointer data) {
    auto* self = static_cast<WebViews*>(data);
    WebKitWebView* view = webkit_download_get_web_view(download);
    View* v = view != nullptr ? self->view_of(view) : nullptr;
    // Without a known view or a handler nobody could choose a file, so the download is cancelled.
    // TRUE marks the question as handled.
    if (v == nullptr || !self->handlers_.on_download) {
        webkit_download_cancel(download);
        return TRUE;
    }
    DownloadRequest request;
    const gchar* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    request.url = uri != nullptr ? uri : "";
    request.suggested_name = suggested != nullptr ? suggested : "";
    // The download waits for the answer (which may come after a dialog), held until then; only
    // the first answer counts.
    std::shared_ptr<WebKitDownload> held(WEBKIT_DOWNLOAD(g_object_ref(download)), g_object_unref);
    // The flag is shared because a std::function can be copied, and all copies must agree on
    // whether an answer was given.
    auto answered = std::make_shared<bool>(false);
    const WindowId id = v->id;
    // The callback captures the id and a copy of on_download_done, not this object or the view
    // record, so an answer may arrive after the view was forgotten. Replacing the handlers in the
    // meantime does not change who is told about this download.
    self->handlers_.on_download(id, request,
                                [held, answered, id, done = self->handlers_.on_download_done](
                                    std::optional<std::filesystem::path> target) {
                                    // The exchange returns the old value and sets the flag in one
                                    // step: the first answer sees false and goes on, a second sees
                                    // true and does nothing. Otherwise two transfers would be
                                    // attached to one download.
                                    if (!std::exchange(*answered, true)) {
                                        place_download(held.get(), id, std::move(target), done);
                                    }
                                });
    return TRUE;
}

#ifdef LIRN_AUTOMATION
void WebViews::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                     gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "lirn");
    webkit_application_info_set_version(info, 0, 1, 1);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The session asks for a view through its own signal, so the connection is made for every
    // session that starts.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

WebKitWebView* WebViews::on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    auto* self = static_cast<WebViews*>(data);
    // The callback must have created its window and view by the time it returns, since the view is
    // looked up at once. Views made while automation_ is set are marked as controlled by
    // automation, unless they inherit that state from a related view.
    auto id = self->automation_ ? self->automation_() : std::nullopt;
    if (!id) {
        return nullptr;
    }
    View* v = self->find(*id);
    return v != nullptr ? v->view : nullptr;
}
#endif

WebKitWebView* create_webview(Platform& platform, WindowId id, const WebViewSpec& spec) {
    // The cast is not checked at run time: it relies on the platform's web views being the object
    // made by make_webviews. The same holds for the two functions below.
    return static_cast<WebViews&>(platform.webviews()).create(id, spec);
}

void forget_webview(Platform& platform, WindowId id) {
    // Meant for when the widget goes away, since the record keeps only a bare pointer to it. An
    // unknown id is ignored.
    static_cast<WebViews&>(platform.webviews()).forget(id);
}

WebKitWebView* native_webview(Platform& platform, WindowId id) {
    auto& area = static_cast<WebViews&>(platform.webviews());
    View* v = area.find(id);
    // Null means no view is recorded under this id. Otherwise the pointer is borrowed, and no
    // reference is added for the caller.
    return v == nullptr ? nullptr : v->view;
}

}  // namespace plat::gtk
