/*
 * Connects page commands to the platform's system-wide hotkeys and sends key events back to the
 * window that registered them. Texts are parsed into hotkeys, each new hotkey is grabbed under a
 * fresh id, and `registrations_` maps that id to the text and window label. When the platform
 * reports an id, on_key() looks it up there and emits the event. init() must run before any
 * command, since it supplies the platform object that the commands use.
 */
#include "framework/plugins/global_shortcut/global_shortcut_plugin.hpp"

#include "framework/invoke_args.hpp"
#include "framework/plugins/global_shortcut/shortcut_parse.hpp"
#include "platform/platform.hpp"

namespace fw::plugins {
namespace {

// Stops at the first item that isn't a string, so callers get a complete list or an error. An
// empty array is valid and makes the commands succeed without doing anything.
Result<std::vector<std::string>> string_list(const Invocation& inv, std::string_view key) {
    auto value = args::required(inv.args, inv.cmd, key);
    if (!value)
        return std::unexpected(value.error());
    if (!(*value)->is_array()) {
        return std::unexpected(
            args::invalid_args(inv.cmd, key, args::type_message(**value, "a sequence")));
    }
    std::vector<std::string> out;
    for (const auto& item : **value) {
        if (!item.is_string()) {
            return std::unexpected(
                args::invalid_args(inv.cmd, key, args::type_message(item, "a string")));
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

}  // namespace

GlobalShortcutPlugin::~GlobalShortcutPlugin() {
    if (area_ == nullptr)
        return;
    // The handler captures `this`, so it is removed before the registrations go away. `area_` is
    // null when init() never ran, and then there is nothing to give back.
    area_->set_handler(nullptr);
    for (const auto& [id, registration] : registrations_)
        (void)area_->ungrab(id);
}

Status GlobalShortcutPlugin::init(App& app) {
    app_ = app;
    area_ = &app.platform().global_shortcuts();
    area_->set_handler([this](int id, bool pressed) { on_key(id, pressed); });
    return {};
}

bool GlobalShortcutPlugin::has_command(std::string_view command) const {
    return command == "register" || command == "unregister" || command == "is_registered";
}

void GlobalShortcutPlugin::handle(Invocation inv) {
    // Skips the plugin name and the separator: "global-shortcut:register" becomes "register".
    const auto command = std::string_view(inv.cmd).substr(name().size() + 1);
    // The last branch takes whatever is left, so callers are expected to pass only names that
    // has_command() accepts.
    Result<Json> result = command == "register"     ? register_shortcuts(inv)
                          : command == "unregister" ? unregister_shortcuts(inv)
                                                    : is_registered(inv);
    inv.responder.answer(result);
}

std::map<int, GlobalShortcutPlugin::Registration>::iterator GlobalShortcutPlugin::find(
    const plat::Hotkey& hotkey) {
    // The map is keyed by id, so a hotkey is found by scanning. Comparing parsed hotkeys rather
    // than texts makes "Ctrl+A" and "control+a" the same registration.
    for (auto it = registrations_.begin(); it != registrations_.end(); ++it) {
        if (it->second.hotkey == hotkey)
            return it;
    }
    return registrations_.end();
}

Result<Json> GlobalShortcutPlugin::register_shortcuts(const Invocation& inv) {
    auto texts = string_list(inv, "shortcuts");
    if (!texts)
        return std::unexpected(texts.error());
    // All or nothing: every text must parse before any key is taken.
    std::vector<plat::Hotkey> hotkeys;
    for (const auto& text : *texts) {
        auto hotkey = shortcuts::parse_shortcut(text);
        if (!hotkey)
            return std::unexpected(hotkey.error());
        hotkeys.push_back(*hotkey);
    }
    // Ids grabbed during this call, which are the ones to release if a later grab fails. A
    // shortcut listed twice is grabbed once, as its second occurrence finds the first.
    std::vector<int> taken_now;
    for (std::size_t i = 0; i < hotkeys.size(); ++i) {
        // A key this process already holds (a reloaded page registering again) moves to the
        // calling window under the new text.
        if (auto it = find(hotkeys[i]); it != registrations_.end()) {
            it->second.text = (*texts)[i];
            it->second.label = inv.label();
            continue;
        }
        // Ids only count up, even after a failed grab, so a late event for a released key can't be
        // taken for a newer one.
        const int id = next_id_++;
        if (auto grabbed = area_->grab(id, hotkeys[i]); !grabbed) {
            for (int undo : taken_now) {
                (void)area_->ungrab(undo);
                registrations_.erase(undo);
            }
            return std::unexpected("failed to register shortcut `" + (*texts)[i] +
                                   "`: " + grabbed.error());
        }
        registrations_.emplace(id, Registration{hotkeys[i], (*texts)[i], inv.label()});
        taken_now.push_back(id);
    }
    return Json(nullptr);
}

Result<Json> GlobalShortcutPlugin::unregister_shortcuts(const Invocation& inv) {
    auto texts = string_list(inv, "shortcuts");
    if (!texts)
        return std::unexpected(texts.error());
    for (const auto& text : *texts) {
        auto hotkey = shortcuts::parse_shortcut(text);
        if (!hotkey)
            return std::unexpected(hotkey.error());
        // A shortcut that isn't held is skipped without an error, so unregistering twice is
        // harmless.
        if (auto it = find(*hotkey); it != registrations_.end()) {
            (void)area_->ungrab(it->first);
            registrations_.erase(it);
        }
    }
    return Json(nullptr);
}

Result<Json> GlobalShortcutPlugin::is_registered(const Invocation& inv) {
    auto text = args::string(inv.args, inv.cmd, "shortcut");
    if (!text)
        return std::unexpected(text.error());
    auto hotkey = shortcuts::parse_shortcut(*text);
    if (!hotkey)
        return std::unexpected(hotkey.error());
    // True when any window of this process holds the hotkey, not just the calling one.
    return Json(find(*hotkey) != registrations_.end());
}

void GlobalShortcutPlugin::on_key(int id, bool pressed) {
    auto it = registrations_.find(id);
    // An event may arrive for an id that is no longer registered; it is dropped.
    if (it == registrations_.end())
        return;
    // The page gets its own spelling back, not a canonical one, so it can compare the text with
    // what it registered.
    const Json payload = {
        {"shortcut", it->second.text}, {"id", id}, {"state", pressed ? "Pressed" : "Released"}};
    (void)app_.emit_to(it->second.label, kGlobalShortcutEvent, payload);
}

std::unique_ptr<Plugin> make_global_shortcut_plugin() {
    return std::make_unique<GlobalShortcutPlugin>();
}

}  // namespace fw::plugins
