// The page ↔ host bridge: the script every page gets, the checks every call passes, the dispatch,
// the page scheme and the navigation rules (docs/bridge.md).
#include "framework/detail/runtime.hpp"
#include "framework/fmt.hpp"
#include "framework/invoke_args.hpp"
#include "framework/json_nesting.hpp"
#include "framework/log.hpp"
#include "framework/page_protocol.hpp"
#include "text/url_mask.hpp"

namespace fw::detail {
namespace {

constexpr std::string_view kTarget = "framework";

// Bytes that are not valid UTF-8 become the replacement character instead of making dump throw.
std::string js_string(std::string_view text) {
    // JSON text is a JavaScript string literal; ASCII-only so that U+2028/U+2029 are escaped too.
    return Json(std::string(text)).dump(-1, ' ', true, Json::error_handler_t::replace);
}

// Script text with @...@ marks that bridge_script fills in per window. It leaves sub-frames alone
// and takes its own references to postMessage, JSON and fetch first, so a page that replaces them
// later does not change the bridge. With token abc, invoke('app:x', {a: 1}) posts
// {"token":"abc","cmd":"app:x","args":{"a":1}}; arguments that stringify to nothing are sent as
// {}. Failures reject with text rather than Error objects. A later onEvent replaces the earlier
// handler, events delivered before the first one are dropped, and a handler that throws on one
// event still gets the rest of the batch.
constexpr std::string_view kBridgeTemplate = R"JS((function () {
  'use strict';
  if (window.top !== window) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.lirn;
  if (!channel || typeof channel.postMessage !== 'function') return;
  var post = channel.postMessage.bind(channel);
  var parse = JSON.parse;
  var stringify = JSON.stringify;
  var toText = String;
  var send = typeof window.fetch === 'function' ? window.fetch.bind(window) : null;
  var bare = Object.create;
  var isView = ArrayBuffer.isView;
  var label = @LABEL@;
  // The token only ever sits in this text; the message is put together by concatenation, so no
  // page function (a toJSON, a replaced serialiser or poster) is ever handed it.
  var head = '{"token":' + @TOKEN_JSON@ + ',"cmd":';
  var token = @TOKEN@;
  var sink = null;
  function text(reason) {
    if (typeof reason === 'string') return reason;
    if (reason && typeof reason.message === 'string') return reason.message;
    return toText(reason);
  }
  function invoke(cmd, args) {
    var name = toText(cmd);
    var message;
    try {
      var argsJson = args == null ? '{}' : stringify(args);
      if (typeof argsJson !== 'string') argsJson = '{}';
      message = head + stringify(name) + ',"args":' + argsJson + '}';
    } catch (e) {
      return Promise.reject(text(e));
    }
    return post(message).then(function (reply) {
      if (typeof reply !== 'string') throw 'Command ' + name + ' was dropped without an answer';
      var answer = parse(reply);
      if (answer.ok) return answer.value;
      throw answer.error;
    }, function (e) {
      throw text(e);
    });
  }
  // Hands bytes to the host beside the bridge; resolves with the reference a command takes them
  // by. The request's objects have no prototype, so no page getter ever sees the token. Only bytes
  // in memory (a typed array) are sent: the host reads the body at once, and a body of another
  // kind (a Blob, a form) would have to be fetched while it waits.
  function stage(bytes) {
    if (!send) return Promise.reject('staging is not available');
    if (!isView(bytes)) return Promise.reject('staging takes a typed array');
    var headers = bare(null);
    headers[@STAGE_HEADER@] = token;
    var init = bare(null);
    init.method = 'POST';
    init.headers = headers;
    init.body = bytes;
    return send(@STAGE_URL@, init).then(function (response) {
      return response.text().then(function (reply) {
        if (!response.ok) throw reply || 'staging failed (' + response.status + ')';
        return reply;
      });
    }, function (e) {
      throw text(e);
    });
  }
  function onEvent(handler) {
    if (typeof handler === 'function') sink = handler;
  }
  function deliver(json) {
    var events = parse(json);
    if (!sink) return;
    for (var i = 0; i < events.length; i++) {
      try {
        sink(events[i]);
      } catch (e) {
        console.error(e);
      }
    }
  }
  var bridge = Object.create(Object.prototype, {
    label: { value: label, enumerable: true },
    invoke: { value: invoke, enumerable: true },
    stage: { value: stage, enumerable: true },
    onEvent: { value: onEvent, enumerable: true },
    capabilities: { value: Object.freeze({ nativeNotifications: true, snipImageFromBackend: true }), enumerable: true },
    __deliver: { value: deliver }
  });
  Object.freeze(bridge);
  Object.defineProperty(window, '__LIRN_BRIDGE__', {
    value: bridge, enumerable: false, configurable: false, writable: false
  });
})();
)JS";

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty, because an empty one matches at every position
// and the loop would not end.
void replace_all(std::string& s, std::string_view what, std::string_view with) {
    for (auto pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size())) {
        s.replace(pos, what.size(), with);
    }
}

bool is_http(std::string_view url) {
    return url.starts_with("http://") || url.starts_with("https://");
}

// Keys of the framework's own operations, by prefix.
bool is_core_prefix(std::string_view prefix) {
    // By the time dispatch asks this, window, webview, event, app, path and resources:close have
    // been handled. What is left, such as image:new or tray:set, is answered as unsupported and
    // does not reach a plugin of the same name.
    return prefix == "window" || prefix == "webview" || prefix == "event" || prefix == "app" ||
           prefix == "path" || prefix == "image" || prefix == "resources" || prefix == "menu" ||
           prefix == "tray";
}

}  // namespace

// Body of a function whose one parameter is json; emit passes the batch text under that name. The
// check for the bridge makes the call a no-op in a document where the script did not install it.
const char* const kDeliverBody =
    "var b = window.__LIRN_BRIDGE__; if (b && b.__deliver) b.__deliver(json);";

// Fills the template for one window. The token goes in twice: as a plain literal for the staging
// header, and as JSON text for the message head. The result holds the window's secret token, so it
// should not be logged or shared between windows.
std::string bridge_script(std::string_view label, std::string_view token) {
    std::string s(kBridgeTemplate);
    // The label goes in first and later passes scan it too. create_window admits only letters,
    // digits, '-', '/', ':' and '_', so a label cannot contain an @ mark that those passes would
    // fill with the token.
    replace_all(s, "@LABEL@", js_string(label));
    // The token as JSON text inside a script string literal.
    replace_all(s, "@TOKEN_JSON@", js_string(js_string(token)));
    // This does not touch the JSON mark, since @TOKEN@ is not a part of @TOKEN_JSON@.
    replace_all(s, "@TOKEN@", js_string(token));
    replace_all(s, "@STAGE_HEADER@", js_string(kStageTokenHeader));
    // Must stay the address that serve recognises for a POST, or staged bytes would be looked up
    // as an asset.
    replace_all(s, "@STAGE_URL@", js_string(std::string(kPageOrigin) + std::string(kStagePath)));
    return s;
}

// Takes one call from a page through its checks in order: known window, nesting, shape, token,
// arguments, grants. Each failed check answers at once and stops, so dispatch sees only calls that
// passed them all. Until the reply is moved into the responder, errors go out through
// message.reply; after that they must go through the responder.
void Runtime::on_script_message(plat::WindowId id, plat::ScriptMessage message) {
    auto rec = record_by_id(id);
    if (!rec) {
        message.reply.send(reply_error("the window is gone"));
        return;
    }
    // Measured on the text, before the parser or any copy recurses into it.
    if (json_nesting_depth(message.body) > kMaxMessageNesting) {
        log::warn(kTarget, "refused a message of window {}: nested deeper than {} levels",
                  rec->label, kMaxMessageNesting);
        message.reply.send(
            reply_error(fw::fmt("refused call: nested deeper than {} levels", kMaxMessageNesting)));
        return;
    }
    // With exceptions turned off, bad JSON yields a discarded value, which the next check catches.
    // The order of that check matters: cmd is indexed only once body is known to be an object that
    // contains it.
    Json body = Json::parse(message.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("cmd") ||
        !body["cmd"].is_string()) {
        message.reply.send(reply_error("malformed call: expected {token, cmd, args}"));
        return;
    }
    const std::string cmd = body["cmd"].get<std::string>();
    // Only the window's own top-level page knows the token; sub-frames and other scripts do not.
    const auto token = body.find("token");
    // A missing token or one that is not a string counts as a wrong one. This comes before the
    // arguments are looked at, so a caller without the token learns nothing about them.
    if (token == body.end() || !token->is_string() || token->get<std::string>() != rec->token) {
        log::warn(kTarget, "refused a call of {} in window {}: not from the window's own page",
                  log::escape_untrusted(cmd), rec->label);
        message.reply.send(reply_error(fw::fmt("Command {} not allowed by ACL", cmd)));
        return;
    }
    // Handlers can rely on args being an object: absent or null arguments become {}, and an array
    // or a plain value is refused.
    Json args = Json::object();
    if (auto a = body.find("args"); a != body.end() && !a->is_null()) {
        if (!a->is_object()) {
            message.reply.send(
                reply_error(fw::fmt("invalid args for command `{}`: expected an object", cmd)));
            return;
        }
        args = std::move(*a);
    }

    // The reply goes back on the main thread, whichever thread answers.
    auto reply = std::make_shared<plat::ScriptReply>(std::move(message.reply));
    // The responder may be kept by a slow command, so it holds the runtime weakly and does not
    // prolong its life. An answer that comes after the runtime is gone is dropped.
    std::weak_ptr<Runtime> weak = weak_from_this();
    // The reply sits in a shared pointer because both this callback and the task posted from
    // another thread need it.
    Responder responder(cmd, [weak, reply](std::string text) {
        auto rt = weak.lock();
        if (!rt) {
            return;
        }
        if (rt->on_main()) {
            reply->send(std::move(text));
            return;
        }
        (void)rt->loop.post(
            [reply, text = std::move(text)]() mutable { reply->send(std::move(text)); });
    });

    // cmd is copied, not moved, because the grant check below still reads it.
    Invocation inv{cmd, std::move(args), WebviewWindow(shared_from_this(), rec->label, rec->id),
                   std::move(responder)};

    // The origin is judged by the address of the page that sent the message, not by the window, so
    // a window showing a foreign page is checked against the grants for remote origins.
    const OriginKind origin = is_app_url(message.page_uri) ? OriginKind::Local : OriginKind::Remote;
    if (auto admitted = manifest.grants.check(cmd, rec->label, origin); !admitted) {
        inv.responder.reject(admitted.error());
        return;
    }
    dispatch(std::move(inv));
}

// Routes an admitted call by the text before its first colon. A name without a colon belongs to
// the application's own handler; a known prefix goes to the framework's operations, and any other
// to the plugin of that name. It does no permission check itself, so callers must have done that.
// A std::exception thrown on the way is logged and turned into a rejection, so the page's promise
// settles.
void Runtime::dispatch(Invocation inv) {
    // A copy, because inv is moved into the handlers while prefix and op are views into this
    // string and the error messages still need it.
    const std::string cmd = inv.cmd;
    try {
        const auto colon = cmd.find(':');
        if (colon == std::string::npos) {
            bool handled = false;
            if (invoke_handler) {
                // The handler gets inv by name, without a move. If it returns false it must have
                // left the responder unused, since the rejection below goes through it.
                handled = invoke_handler(inv);
            }
            if (!handled) {
                inv.responder.reject(fw::fmt("Command {} not found", cmd));
            }
            return;
        }
        const std::string_view prefix = std::string_view(cmd).substr(0, colon);
        // Only the first colon splits: a:b:c gives prefix a and operation b:c.
        const std::string_view op = std::string_view(cmd).substr(colon + 1);
        if (prefix == "window") {
            handle_window_op(op, std::move(inv));
        } else if (prefix == "webview") {
            handle_webview_op(op, std::move(inv));
        } else if (prefix == "event") {
            handle_event_op(op, std::move(inv));
        } else if (prefix == "app") {
            handle_app_op(op, std::move(inv));
        } else if (prefix == "path") {
            handle_path_op(op, std::move(inv));
        } else if (prefix == "resources" && op == "close") {
            // A missing or unfit rid is rejected with the text that args::u32 reports, before any
            // resource is touched.
            auto rid = args::u32(inv.args, cmd, "rid");
            if (!rid) {
                inv.responder.reject(rid.error());
                return;
            }
            resources.close(*rid);
            inv.responder.resolve(nullptr);
        } else if (is_core_prefix(prefix)) {
            // Granted in the catalogue, but this host has no menus, tray or image resources.
            inv.responder.reject(fw::fmt("{} is not supported", cmd));
        } else {
            // The first plugin with a matching name decides. If it lacks the command the search
            // stops, and the page gets the same "not found" as for an unknown prefix.
            for (auto& p : plugins) {
                if (p->name() == prefix) {
                    if (p->has_command(op)) {
                        p->handle(std::move(inv));
                        return;
                    }
                    break;
                }
            }
            inv.responder.reject(fw::fmt("Command {} not found", cmd));
        }
    } catch (const std::exception& e) {
        log::error(kTarget, "command {} failed: {}", log::escape_untrusted(cmd), e.what());
        inv.responder.reject(fw::fmt("Command {} failed: {}", cmd, e.what()));
    }
}

namespace {

plat::SchemeResponse text_response(int status, std::string_view reason, std::string_view text) {
    plat::SchemeResponse out;
    out.status = status;
    out.reason = std::string(reason);
    out.content_type = "text/plain";
    out.body.assign(text.begin(), text.end());
    return out;
}

}  // namespace

// Takes bytes a page sends beside the bridge and answers with a reference by which a later command
// can name them. Window and token are checked before the body is read, so a refused request costs
// no memory for its payload.
plat::SchemeResponse Runtime::stage(const plat::SchemeRequest& request) {
    // Only a window's own top-level page knows its token, as for a command.
    auto rec = record_by_id(request.window);
    const auto token = request.header(kStageTokenHeader);
    // rec is tested before its token is read. An unknown window, a missing header and a wrong
    // token give the same answer.
    if (!rec || !token || *token != rec->token) {
        log::warn(kTarget, "refused a payload: not from a window's own page");
        return text_response(403, "Forbidden", "not allowed");
    }
    // Read only now: the bridge script sends typed arrays alone, whose bytes are in memory.
    if (!request.read_body) {
        return text_response(400, "Bad Request", "no body");
    }
    // The limit is passed into the read, and any read error is reported as 413 with its text.
    auto body = request.read_body(StagedBytes::kMaxBytes);
    if (!body) {
        log::warn(kTarget, "refused a payload of window {}: {}", rec->label, body.error());
        return text_response(413, "Payload Too Large", body.error());
    }
    std::string ref = random_token(16);
    // The payload is filed under the window's id, so that on_window_event can drop what is still
    // staged when the window is destroyed. The time is stored with it.
    staged.put(rec->id, ref, std::move(*body), loop.now());
    auto out = text_response(200, "OK", ref);
    // The reference belongs to this one payload, so the answer must not be reused from a cache.
    out.headers.emplace_back("Cache-Control", "no-store");
    return out;
}

// Answers the page scheme. Staging is tried first and needs all three: POST, an application
// address and the staging path. Any other request for that path, such as a GET, is treated as a
// page or asset.
plat::SchemeResponse Runtime::serve(const plat::SchemeRequest& request) {
    if (request.method == "POST" && is_app_url(request.uri) &&
        request_key(request.uri) == kStagePath) {
        return stage(request);
    }
    plat::SchemeResponse out;
    if (!is_app_url(request.uri)) {
        out.status = 404;
        out.reason = "Not Found";
        out.content_type = "text/plain";
        const std::string text = "not found";
        out.body.assign(text.begin(), text.end());
        return out;
    }
    if (!manifest.assets) {
        out.status = 500;
        out.reason = "Internal Server Error";
        out.content_type = "text/plain";
        const std::string text = "asset not found";
        out.body.assign(text.begin(), text.end());
        return out;
    }
    // The policy was parsed once, in the constructor. The nonce source is handed over as a
    // function, so nonces are drawn while a page is served and not fixed here.
    PageResponse page = serve_page(*manifest.assets, csp, request.uri, os_random_nonce);
    out.status = page.status;
    // Every status but 200 gets the same reason text, so a new status from serve_page needs its
    // own case here.
    out.reason = page.status == 200 ? "OK" : "Internal Server Error";
    out.content_type = std::move(page.content_type);
    out.headers = std::move(page.headers);
    out.body = std::move(page.body);
    return out;
}

// The first matching rule decides: application blobs download, application pages and the two
// about: pages load in place, web links go to the system browser, and the rest is refused. Web
// links return deny even when the browser opened them, because the window itself must stay where
// it is.
plat::NavigationDecision Runtime::on_navigation(plat::WindowId id, const plat::Navigation& nav) {
    if (is_app_blob_url(nav.url)) {
        // Our pages make blobs only to hand a file to the user (an export): it is saved where
        // the user chooses.
        return plat::NavigationDecision::download;
    }
    // Only a plain navigation is allowed. An application page asked for in a new window falls
    // through to the refusal, since windows are made by create_window.
    if (nav.kind == plat::Navigation::Kind::navigate &&
        (is_app_url(nav.url) || nav.url == "about:blank" || nav.url == "about:srcdoc")) {
        return plat::NavigationDecision::allow;
    }
    auto rec = record_by_id(id);
    const std::string label = rec ? rec->label : std::string("?");
    if (is_http(nav.url)) {
        // Links out of the application open in the system browser, never in its windows; a page
        // clicking links in a loop does not get a browser per click.
        if (!browser_opens.admit(loop.now())) {
            log::warn(kTarget, "did not open {} in the browser: too many links opened at once",
                      log::escape_untrusted(lirn::text::mask_url_userinfo(nav.url)));
            return plat::NavigationDecision::deny;
        }
        if (auto r = launcher.open_uri(nav.url); !r) {
            log::warn(kTarget, "opening {} in the browser failed: {}",
                      log::escape_untrusted(lirn::text::mask_url_userinfo(nav.url)), r.error());
        }
        return plat::NavigationDecision::deny;
    }
    // An application address gets this far only if its kind is not navigate.
    if (!is_app_url(nav.url) || nav.kind == plat::Navigation::Kind::new_window) {
        log::info(kTarget, "refused navigation of window {} to {}", label,
                  log::escape_untrusted(lirn::text::mask_url_userinfo(nav.url)));
    }
    return plat::NavigationDecision::deny;
}

}  // namespace fw::detail
