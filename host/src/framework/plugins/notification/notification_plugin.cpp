/*
 * Turns page commands and host calls into desktop notifications and routes the user's choices
 * back. A page's options are checked and made into a spec plus an action handler, and both go
 * through show(), the path that host code uses too. When the service answers with an id, the
 * handler is stored under it; a later action looks it up there, and closing the notification
 * erases it. init() must run before anything is shown, because it supplies the app and the
 * notification service.
 */
#include "framework/plugins/notification/notification_plugin.hpp"

#include "framework/invoke_args.hpp"
#include "platform/platform.hpp"

namespace fw::plugins {
namespace {

constexpr std::string_view kGranted[] = {"request_permission", "permission_state",
                                         "check_permissions"};
// Operations this desktop has no counterpart for; answered with what is true here.
constexpr std::string_view kEmptyLists[] = {"get_pending", "get_active", "list_channels"};
// Accepted without a branch of their own in handle(), so they get its initial null result.
constexpr std::string_view kNoEffect[] = {"cancel", "remove_active", "create_channel",
                                          "delete_channel", "register_listener"};

template <std::size_t N>
bool one_of(const std::string_view (&names)[N], std::string_view name) {
    for (auto n : names) {
        if (n == name)
            return true;
    }
    return false;
}

}  // namespace

// Both handlers capture this plugin, so they are taken off the service, which may outlive it.
// area_ is still null when init() never ran.
NotificationPlugin::~NotificationPlugin() {
    if (area_ != nullptr) {
        area_->set_action_handler(nullptr);
        area_->set_closed_handler(nullptr);
    }
}

// The service belongs to the platform and is only borrowed here; it must stay valid until the
// destructor has removed the handlers.
Status NotificationPlugin::init(App& app) {
    app_ = app;
    area_ = &app.platform().notifications();
    area_->set_action_handler([this](std::uint32_t id, std::string key) { on_action(id, key); });
    // A notification that is gone takes no more actions: its handler goes with it.
    area_->set_closed_handler([this](std::uint32_t id) { handlers_.erase(id); });
    return {};
}

// Keep this in step with handle(): a command accepted here that has no branch there is answered
// with null, as if it had succeeded.
bool NotificationPlugin::has_command(std::string_view command) const {
    return command == "notify" || command == "show" || command == "batch" ||
           command == "register_action_types" || command == "is_permission_granted" ||
           one_of(kGranted, command) || one_of(kEmptyLists, command) || one_of(kNoEffect, command);
}

void NotificationPlugin::handle(Invocation inv) {
    // Cuts off the plugin name and the separator after it: "notification:notify" loses 13
    // characters and leaves "notify". The command must carry that prefix, since substr() throws
    // when the start lies past the end.
    const auto command = std::string_view(inv.cmd).substr(name().size() + 1);
    Result<Json> result = Json(nullptr);
    if (command == "notify" || command == "show") {
        auto options = args::required(inv.args, inv.cmd, "options");
        if (!options)
            return inv.responder.reject(options.error());
        // A single notification is treated as a batch of one. notify_all() takes over the
        // responder, so these branches return before the common answer at the end.
        return notify_all({**options}, inv.cmd, std::move(inv.responder));
    }
    if (command == "batch") {
        auto list = args::required(inv.args, inv.cmd, "notifications");
        if (!list)
            return inv.responder.reject(list.error());
        if (!(*list)->is_array()) {
            return inv.responder.reject(args::invalid_args(
                inv.cmd, "notifications", args::type_message(**list, "a sequence")));
        }
        // The elements are copied out, since the batch goes on after this call and its arguments
        // are gone.
        return notify_all((*list)->get<std::vector<Json>>(), inv.cmd, std::move(inv.responder));
    }
    if (command == "register_action_types") {
        result = register_action_types(inv);
    } else if (command == "is_permission_granted") {
        result = Json(true);
    } else if (one_of(kGranted, command)) {
        result = Json("granted");
    } else if (one_of(kEmptyLists, command)) {
        result = Json::array();
    }
    inv.responder.answer(result);
}

// Handles the first entry and calls itself with the rest from the answer to show(). For two
// entries: show the first, then the second, then resolve with null on the empty list. Each entry
// is checked only when its turn comes, so a bad second entry rejects the command while the first
// notification stays on screen.
void NotificationPlugin::notify_all(std::vector<Json> options, std::string cmd,
                                    Responder responder) {
    if (options.empty())
        return responder.resolve(Json(nullptr));
    auto notification = page_notification(options.front(), cmd);
    if (!notification)
        return responder.reject(notification.error());
    options.erase(options.begin());
    // The responder travels with the request: the page waits for the service's answer, the main
    // thread does not.
    auto rest = std::make_shared<std::tuple<std::vector<Json>, std::string, Responder>>(
        std::move(options), std::move(cmd), std::move(responder));
    show(std::move(notification->first), std::move(notification->second),
         [this, rest](Result<std::uint32_t> shown) {
             // The contents are moved out below, so this callback may run only once. Using the
             // plugin here is sound because show() drops answers that arrive after the plugin is
             // gone.
             auto& [more, command, reply] = *rest;
             if (!shown)
                 return reply.reject(shown.error());
             notify_all(std::move(more), std::move(command), std::move(reply));
         });
}

// Validates everything before building the spec, and the first bad option is returned as the
// error. The method shows nothing and stores nothing; the handler it returns takes effect once
// show() files it under the service's id.
Result<std::pair<plat::NotificationSpec, NotificationPlugin::OnAction>>
NotificationPlugin::page_notification(const Json& options, std::string_view cmd) {
    if (!options.is_object()) {
        return std::unexpected(
            args::invalid_args(cmd, "options", args::type_message(options, "an object")));
    }
    auto title = args::string(options, cmd, "title");
    if (!title)
        return std::unexpected(title.error());
    auto body = args::optional_string(options, cmd, "body");
    if (!body)
        return std::unexpected(body.error());
    auto icon = args::optional_string(options, cmd, "icon");
    if (!icon)
        return std::unexpected(icon.error());
    auto action_type = args::optional_string(options, cmd, "actionTypeId");
    if (!action_type)
        return std::unexpected(action_type.error());

    PageNotification page;
    // This is the page's own id, which is merely echoed in the action event. It is separate from
    // the id the service assigns, which keys handlers_.
    if (args::optional(options, "id") != nullptr) {
        auto value = args::i64(options, cmd, "id");
        if (!value)
            return std::unexpected(value.error());
        page.page_id = *value;
    }
    page.action_type = *action_type;
    if (const Json* extra = args::optional(options, "extra"))
        page.extra = *extra;

    plat::NotificationSpec spec;
    spec.title = *title;
    spec.body = body->value_or("");
    spec.icon = icon->value_or("");
    // The default action comes first and is present even without an action type, ahead of the
    // registered buttons.
    spec.actions.emplace_back(kDefaultAction, "");
    if (page.action_type) {
        // Action types must be registered before use. The actions are copied into the spec, so
        // registering the type again later does not alter a notification already raised.
        auto it = action_types_.find(*page.action_type);
        if (it == action_types_.end()) {
            return std::unexpected("unknown notification action type: " + *page.action_type);
        }
        spec.actions.insert(spec.actions.end(), it->second.begin(), it->second.end());
    }
    // Captures the page data by value, because the handler runs long after the options are gone.
    // Missing values are sent as null, so the payload has the same four keys each time.
    OnAction on_action = [this, page](const std::string& key) {
        const Json payload = {
            {"actionId", key},
            {"actionTypeId", page.action_type ? Json(*page.action_type) : Json(nullptr)},
            {"id", page.page_id ? Json(*page.page_id) : Json(nullptr)},
            {"extra", page.extra.is_null() ? Json(nullptr) : page.extra},
        };
        (void)app_.emit_to("main", kNotificationActionEvent, payload);
    };
    return std::pair{std::move(spec), std::move(on_action)};
}

// Builds the whole list aside first, so one malformed entry refuses the call and leaves the known
// types untouched.
Result<Json> NotificationPlugin::register_action_types(const Invocation& inv) {
    auto types = args::required(inv.args, inv.cmd, "types");
    if (!types)
        return std::unexpected(types.error());
    const auto bad = [&] {
        return std::unexpected(args::invalid_args(
            inv.cmd, "types", "expected a list of { id: string, actions: [{ id, title }] }"));
    };
    if (!(*types)->is_array())
        return bad();
    decltype(action_types_) parsed;
    for (const auto& type : **types) {
        if (!type.is_object() || !type.contains("id") || !type["id"].is_string() ||
            !type.contains("actions") || !type["actions"].is_array()) {
            return bad();
        }
        // An id repeated within one call collects the actions of both entries: "a" with x and
        // again "a" with y gives "a" both x and y.
        auto& actions = parsed[type["id"].get<std::string>()];
        for (const auto& action : type["actions"]) {
            if (!action.is_object() || !action.contains("id") || !action["id"].is_string() ||
                !action.contains("title") || !action["title"].is_string()) {
                return bad();
            }
            actions.emplace_back(action["id"].get<std::string>(),
                                 action["title"].get<std::string>());
        }
    }
    // Across calls an id is replaced, not extended, and types that this call does not mention are
    // kept.
    for (auto& [id, actions] : parsed)
        action_types_[id] = std::move(actions);
    return Json(nullptr);
}

// Fills in the app name and desktop entry where the caller left them empty, then returns without
// waiting. The outcome reaches the caller through `shown`.
void NotificationPlugin::show(plat::NotificationSpec spec, OnAction on_action, OnShown shown) {
    if (spec.app_name.empty()) {
        const auto& product = app_.config().identity.product_name;
        spec.app_name = product.empty() ? "Lirn" : product;
    }
    if (spec.desktop_entry.empty())
        spec.desktop_entry = app_.config().identity.identifier;
    // The plugin may be gone when the service answers (the program is ending): the answer is then
    // dropped, and with it whatever waits for it.
    area_->show(spec, [this, alive = std::weak_ptr<bool>(alive_), on_action = std::move(on_action),
                       shown = std::move(shown)](Result<std::uint32_t> id) mutable {
        // The weak pointer must be tested before any member is touched, because `this` may dangle
        // by then.
        if (alive.expired())
            return;
        // The handler is filed before `shown` runs, so the caller learns the id when its actions
        // can already be delivered. A failed request files nothing.
        if (id && on_action)
            handlers_[*id] = std::move(on_action);
        if (shown)
            shown(std::move(id));
    });
}

// Actions for an unknown id, such as a closed notification or one raised without a handler, are
// ignored. The entry stays after an action, so a notification can report several until it is
// closed.
void NotificationPlugin::on_action(std::uint32_t id, const std::string& key) {
    auto it = handlers_.find(id);
    if (it == handlers_.end())
        return;
    OnAction handler = it->second;  // copy: the handler may raise notifications itself
    handler(key);
}

std::unique_ptr<Plugin> make_notification_plugin() {
    return std::make_unique<NotificationPlugin>();
}

}  // namespace fw::plugins
