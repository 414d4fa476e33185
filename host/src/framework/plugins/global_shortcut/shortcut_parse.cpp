/*
 * Parses a shortcut text into modifier bits and one canonical key name. parse_shortcut() cuts the
 * text at each "+", trims and upper-cases the part, then tries it as a modifier and after that as
 * a key. Different spellings of a key end in the same name, which lets callers compare hotkeys
 * instead of texts. The first part that doesn't fit ends the parse with an error quoting the whole
 * text.
 */
#include "framework/plugins/global_shortcut/shortcut_parse.hpp"

#include <map>
#include <string>

namespace fw::shortcuts {
namespace {

// Changes ASCII letters only, independent of the locale; other bytes pass through as they are.
std::string upper(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The table holds upper-case names, so the token must have gone through upper() first. Synonyms
// share one bit.
std::optional<unsigned> modifier_of(const std::string& token) {
    static const std::map<std::string, unsigned, std::less<>> modifiers = {
        {"SHIFT", plat::modifier::shift},
        {"CONTROL", plat::modifier::control},
        {"CTRL", plat::modifier::control},
        {"ALT", plat::modifier::alt},
        {"OPTION", plat::modifier::alt},
        {"SUPER", plat::modifier::super},
        {"META", plat::modifier::super},
        {"CMD", plat::modifier::super},
        {"COMMAND", plat::modifier::super},
        // The "command on one system, control on the others" modifier is control here.
        {"COMMANDORCONTROL", plat::modifier::control},
        {"COMMANDORCTRL", plat::modifier::control},
        {"CMDORCTRL", plat::modifier::control},
        {"CMDORCONTROL", plat::modifier::control},
    };
    if (auto it = modifiers.find(token); it != modifiers.end())
        return it->second;
    return std::nullopt;
}

// Also expects an upper-case token. Named keys are looked up first, then letters and digits, then
// function keys.
std::optional<std::string> key_of(const std::string& token) {
    static const std::map<std::string, std::string, std::less<>> named = {
        {"SPACE", "Space"},
        {"ENTER", "Enter"},
        {"RETURN", "Enter"},
        {"ESCAPE", "Escape"},
        {"ESC", "Escape"},
        {"TAB", "Tab"},
        {"BACKSPACE", "Backspace"},
        {"DELETE", "Delete"},
        {"DEL", "Delete"},
        {"INSERT", "Insert"},
        {"HOME", "Home"},
        {"END", "End"},
        {"PAGEUP", "PageUp"},
        {"PAGEDOWN", "PageDown"},
        {"UP", "Up"},
        {"ARROWUP", "Up"},
        {"DOWN", "Down"},
        {"ARROWDOWN", "Down"},
        {"LEFT", "Left"},
        {"ARROWLEFT", "Left"},
        {"RIGHT", "Right"},
        {"ARROWRIGHT", "Right"},
        {"PRINTSCREEN", "PrintScreen"},
        {"MINUS", "Minus"},
        {"-", "Minus"},
        {"EQUAL", "Equal"},
        {"=", "Equal"},
        {"COMMA", "Comma"},
        {",", "Comma"},
        {"PERIOD", "Period"},
        {".", "Period"},
        {"SLASH", "Slash"},
        {"/", "Slash"},
        {"BACKSLASH", "Backslash"},
        {"\\", "Backslash"},
        {"SEMICOLON", "Semicolon"},
        {";", "Semicolon"},
        {"QUOTE", "Quote"},
        {"'", "Quote"},
        {"BRACKETLEFT", "BracketLeft"},
        {"[", "BracketLeft"},
        {"BRACKETRIGHT", "BracketRight"},
        {"]", "BracketRight"},
        {"BACKQUOTE", "Backquote"},
        {"`", "Backquote"},
    };
    if (auto it = named.find(token); it != named.end())
        return it->second;
    std::string_view t = token;
    // The long forms shrink to their last character, "KEYA" to "A" and "DIGIT5" to "5", and then
    // take the same test as the short ones. The exact length keeps longer words from being cut.
    if (t.starts_with("KEY") && t.size() == 4)
        t.remove_prefix(3);
    if (t.starts_with("DIGIT") && t.size() == 6)
        t.remove_prefix(5);
    if (t.size() == 1 && ((t[0] >= 'A' && t[0] <= 'Z') || (t[0] >= '0' && t[0] <= '9'))) {
        return std::string(t);
    }
    // A lone "F" was already accepted as a letter above, so at least one digit is required here.
    if (t.size() >= 2 && t.size() <= 3 && t[0] == 'F') {
        int n = 0;
        for (char c : t.substr(1)) {
            if (c < '0' || c > '9')
                return std::nullopt;
            n = n * 10 + (c - '0');
        }
        // The name is rebuilt from the number, so "F05" becomes "F5"; "F0" and "F25" fall through
        // and are unknown.
        if (n >= 1 && n <= 24)
            return "F" + std::to_string(n);
    }
    return std::nullopt;
}

}  // namespace

Result<plat::Hotkey> parse_shortcut(std::string_view text) {
    const auto fail = [&](std::string_view why) {
        return std::unexpected("invalid shortcut `" + std::string(text) + "`: " + std::string(why));
    };
    plat::Hotkey hotkey;
    bool has_key = false;
    std::size_t start = 0;
    // "Ctrl+Shift+a" runs three rounds: control, shift, then the key "A". The round that finds no
    // further "+" is the last one.
    for (;;) {
        std::size_t end = text.find('+', start);
        std::string_view token =
            trim(text.substr(start, end == std::string_view::npos ? end : end - start));
        // Catches an empty text as well as "+A" and "Ctrl++". The plus sign always separates, so
        // it can't be written as a key itself.
        if (token.empty())
            return fail("empty part");
        const std::string name = upper(token);
        if (auto mod = modifier_of(name)) {
            if (has_key)
                return fail("a modifier after the key");
            // Bits are combined with OR, so a repeated modifier such as "Ctrl+Control+A" counts
            // once.
            hotkey.modifiers |= *mod;
        } else if (auto key = key_of(name)) {
            if (has_key)
                return fail("more than one key");
            hotkey.key = *key;
            has_key = true;
        } else {
            return fail("unknown key " + std::string(token));
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    // Modifiers alone, as in "Ctrl+Shift", don't make a hotkey.
    if (!has_key)
        return fail("no key");
    return hotkey;
}

}  // namespace fw::shortcuts
