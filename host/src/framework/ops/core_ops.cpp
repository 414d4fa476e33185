// event:*, app:* and path:* page operations (docs/bridge.md).
#include <unistd.h>

#include "framework/detail/runtime.hpp"
#include "framework/fmt.hpp"
#include "framework/invoke_args.hpp"

namespace fw::detail {
namespace {

inline constexpr std::string_view kFrameworkVersion = "0.1.1";

// Reads an array of strings for the path operations. One element of another kind refuses the whole
// list: ["a", 5] gives "invalid type: integer `5`, expected a string". An empty array is accepted
// and gives an empty list.
Result<std::vector<std::string>> string_list(const Json& args, std::string_view cmd,
                                             std::string_view key) {
    auto v = args::required(args, cmd, key);
    if (!v) {
        return std::unexpected(v.error());
    }
    if (!(*v)->is_array()) {
        return std::unexpected(args::invalid_args(cmd, key, args::type_message(**v, "a sequence")));
    }
    std::vector<std::string> out;
    for (const auto& item : **v) {
        if (!item.is_string()) {
            return std::unexpected(
                args::invalid_args(cmd, key, args::type_message(item, "a string")));
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::string current_dir() {
    // The error_code overload reports failure without throwing, for example when the working
    // directory has been deleted; the root then stands in for it.
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    return ec ? std::string("/") : cwd.string();
}

}  // namespace

// Runs one event operation for the calling window. The caller's record and the event name are
// checked before the operation is chosen, and each path through the function answers the responder
// once and then leaves.
void Runtime::handle_event_op(std::string_view op, Invocation inv) {
    auto rec = record_by_label(inv.label());
    if (!rec) {
        inv.responder.reject(window_not_found(inv.label()));
        return;
    }
    // The name is read before `op` is examined, so an unknown operation without an "event"
    // argument is refused for the missing key, not as a command that was not found.
    auto name = args::string(inv.args, inv.cmd, "event");
    if (!name) {
        inv.responder.reject(name.error());
        return;
    }
    if (!is_valid_event_name(*name)) {
        inv.responder.reject(fw::fmt(
            "invalid event name `{}`: an event name may contain only letters, digits, '-', '/', "
            "':' and '_'",
            *name));
        return;
    }
    if (op == "listen") {
        // Stays empty when the target is absent, null, or of kind Any, AnyLabel or App; only the
        // three window kinds fill it.
        std::optional<std::string> target_label;
        if (const Json* t = args::optional(inv.args, "target")) {
            // A target that is not an object gets an empty kind, which matches none of the
            // accepted names and so ends in the refusal below.
            const auto kind = t->is_object() ? t->value("kind", std::string()) : std::string();
            if (kind == "WebviewWindow" || kind == "Window" || kind == "Webview") {
                auto l = t->find("label");
                // A window kind without a string label is refused here; otherwise the listener
                // would be registered with no label at all.
                if (l == t->end() || !l->is_string()) {
                    inv.responder.reject(
                        args::invalid_args(inv.cmd, "target", "a window target needs a label"));
                    return;
                }
                target_label = l->get<std::string>();
            } else if (kind != "Any" && kind != "AnyLabel" && kind != "App") {
                inv.responder.reject(args::invalid_args(
                    inv.cmd, "target",
                    "expected { kind: \"Any\" } or { kind: \"WebviewWindow\", label }"));
                return;
            }
        }
        // Whatever listen() returns becomes the page's answer. The label is moved because it is
        // not needed afterwards.
        inv.responder.resolve(listen(rec, *name, std::move(target_label)));
    } else if (op == "unlisten") {
        auto id = args::u64(inv.args, inv.cmd, "eventId");
        if (!id) {
            inv.responder.reject(id.error());
            return;
        }
        unlisten(rec, *name, *id);
        inv.responder.resolve(nullptr);
    } else if (op == "emit") {
        // An absent payload and an explicit null look the same here: both are emitted as JSON
        // null.
        const Json* payload = args::optional(inv.args, "payload");
        auto r = emit(std::nullopt, *name, payload ? *payload : Json());
        r ? inv.responder.resolve(nullptr) : inv.responder.reject(r.error());
    } else if (op == "emit_to") {
        // Unlike "listen", this operation insists on a target and also takes a bare string as the
        // label. A null target counts as present, then fails the kind checks with "invalid type:
        // null, expected a label".
        auto target = args::required(inv.args, inv.cmd, "target");
        if (!target) {
            inv.responder.reject(target.error());
            return;
        }
        // Kind Any leaves this empty, which makes the emit() call below the same as the one for a
        // plain "emit".
        std::optional<std::string> label;
        if ((*target)->is_string()) {
            label = (*target)->get<std::string>();
        } else if ((*target)->is_object() && (*target)->value("kind", std::string()) != "Any") {
            auto l = (*target)->find("label");
            if (l != (*target)->end() && l->is_string()) {
                label = l->get<std::string>();
            }
        } else if (!(*target)->is_object()) {
            inv.responder.reject(
                args::invalid_args(inv.cmd, "target", args::type_message(**target, "a label")));
            return;
        }
        const Json* payload = args::optional(inv.args, "payload");
        auto r = emit(label, *name, payload ? *payload : Json());
        r ? inv.responder.resolve(nullptr) : inv.responder.reject(r.error());
    } else {
        inv.responder.reject(fw::fmt("Command {} not found", inv.cmd));
    }
}

// Answers questions about the application from the manifest's identity and fixed values. No window
// record is looked up, so these operations do not depend on the caller still being registered.
void Runtime::handle_app_op(std::string_view op, Invocation inv) {
    const auto& id = manifest.config.identity;
    if (op == "name") {
        inv.responder.resolve(id.product_name);
    } else if (op == "version") {
        inv.responder.resolve(id.version.to_string());
    } else if (op == "identifier") {
        inv.responder.resolve(id.identifier);
    } else if (op == "framework_version") {
        // This is the framework's own version constant, separate from the application version read
        // from the manifest above.
        inv.responder.resolve(std::string(kFrameworkVersion));
    } else if (op == "bundle_type") {
        // Not installed from a package of its own kind (deb, AppImage, …): unknown.
        inv.responder.resolve("unknown");
    } else if (op == "supports_multiple_windows") {
        inv.responder.resolve(true);
    } else if (op == "register_listener" || op == "remove_listener") {
        // Application-level platform events (a back button, …) do not exist on this platform.
        auto event = args::string(inv.args, inv.cmd, "event");
        // The event argument is only checked for being a string; nothing is registered or removed,
        // and a well-formed call gets null.
        event ? inv.responder.resolve(nullptr) : inv.responder.reject(event.error());
    } else {
        inv.responder.reject(fw::fmt("Command {} not found", inv.cmd));
    }
}

void Runtime::handle_path_op(std::string_view op, Invocation inv) {
    const Json& a = inv.args;
    const std::string& cmd = inv.cmd;
    // Shared by the operations that take a single "path" string and return a string. It captures
    // by reference and answers the responder itself, so it may run only within this call and once
    // per invocation.
    auto one = [&](std::string (*fn)(std::string_view)) {
        auto p = args::string(a, cmd, "path");
        p ? inv.responder.resolve(fn(*p)) : inv.responder.reject(p.error());
    };
    if (op == "resolve_directory") {
        // The steps run from the directory to the optional path, and the first failure decides the
        // answer: with both an unknown directory and a path of the wrong kind, the page hears
        // about the directory.
        auto d = args::required(a, cmd, "directory");
        if (!d) {
            inv.responder.reject(d.error());
            return;
        }
        auto which = parse_base_directory(**d);
        if (!which) {
            inv.responder.reject(args::invalid_args(cmd, "directory", "unknown base directory"));
            return;
        }
        auto base = paths.resolve(*which);
        if (!base) {
            inv.responder.reject(base.error());
            return;
        }
        auto rel = args::optional_string(a, cmd, "path");
        if (!rel) {
            inv.responder.reject(rel.error());
            return;
        }
        std::string out = base->string();
        // `rel` is a result holding an optional, hence the double dereference. An absent, null or
        // empty path leaves the base directory as it is; "logs" would be joined to it.
        if (*rel && !(*rel)->empty()) {
            out = paths::join({out, **rel});
        }
        inv.responder.resolve(out);
    } else if (op == "resolve") {
        auto parts = string_list(a, cmd, "paths");
        // The working directory is read at the time of the call, and only when the list was valid,
        // so a later change of directory affects later answers.
        parts ? inv.responder.resolve(paths::resolve(*parts, current_dir()))
              : inv.responder.reject(parts.error());
    } else if (op == "join") {
        auto parts = string_list(a, cmd, "paths");
        parts ? inv.responder.resolve(paths::join(*parts)) : inv.responder.reject(parts.error());
    } else if (op == "normalize") {
        one(&paths::normalize);
    } else if (op == "dirname") {
        one(&paths::dirname);
    } else if (op == "extname") {
        one(&paths::extname);
    } else if (op == "basename") {
        // Both arguments are read before either is judged; when both are bad, the error for "path"
        // is the one reported.
        auto p = args::string(a, cmd, "path");
        auto ext = args::optional_string(a, cmd, "ext");
        if (!p || !ext) {
            inv.responder.reject(!p ? p.error() : ext.error());
            return;
        }
        inv.responder.resolve(paths::basename(*p, ext->value_or("")));
    } else if (op == "is_absolute") {
        auto p = args::string(a, cmd, "path");
        p ? inv.responder.resolve(paths::is_absolute(*p)) : inv.responder.reject(p.error());
    } else {
        inv.responder.reject(fw::fmt("Command {} not found", inv.cmd));
    }
}

}  // namespace fw::detail
