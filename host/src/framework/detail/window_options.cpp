/*
 * Turns JSON that a page sends into typed window settings, colours, themes, positions and sizes,
 * or into an error text. parse_window_options reads a whole options object and calls parse_theme
 * and parse_color for two of its keys, while parse_position and parse_size each take one value and
 * convert it to whole pixels. Small helpers check the numbers and the unit for them. Nothing here
 * keeps state or touches a window, and the first problem found ends the read, so a caller gets a
 * complete value or one error.
 */
#include "framework/detail/window_options.hpp"

#include <cmath>

#include "framework/fmt.hpp"
#include "framework/invoke_args.hpp"

namespace fw::detail {
namespace {

// Each digit shifts the earlier ones up four bits: "1f" gives 1, then 16 | 15 = 31. The length is
// not checked, so the caller must pass exactly two characters to stay within 0–255.
std::optional<int> hex_byte(std::string_view two) {
    int v = 0;
    for (char c : two) {
        v <<= 4;
        if (c >= '0' && c <= '9') {
            v |= c - '0';
        } else if (c >= 'a' && c <= 'f') {
            v |= c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            v |= c - 'A' + 10;
        } else {
            return std::nullopt;
        }
    }
    return v;
}

// A field the caller looked up but did not find arrives as null, which is not a number, so missing
// and mistyped fields fail the same way.
Result<double> finite_number(const Json& v, std::string_view what) {
    if (!v.is_number() || !std::isfinite(v.get<double>())) {
        return std::unexpected(fw::fmt("{} must be a number", what));
    }
    return v.get<double>();
}

// The return value says whether the unit could be read; the answer itself, true for Logical, goes
// into `error`, which carries the message only on failure. Callers must test the return value
// first, since a readable "Physical" also leaves false in there.
bool logical_type(const Json& value, Result<bool>& error) {
    auto t = value.find("type");
    if (t == value.end() || !t->is_string()) {
        error = std::unexpected(std::string("expected { type: \"Physical\" | \"Logical\", … }"));
        return false;
    }
    const auto s = t->get<std::string>();
    if (s != "Logical" && s != "Physical") {
        error = std::unexpected(fw::fmt("unknown unit `{}`, expected Physical or Logical", s));
        return false;
    }
    error = s == "Logical";
    return true;
}

}  // namespace

Result<Rgba> parse_color(const Json& value) {
    if (value.is_array() && (value.size() == 3 || value.size() == 4)) {
        // Alpha starts at 255, so a three-component colour comes out opaque.
        std::uint8_t c[4] = {0, 0, 0, 255};
        for (std::size_t i = 0; i < value.size(); ++i) {
            const Json& v = value[i];
            // Fractions are refused even when whole, such as 255.0. An unsigned number too large
            // for int64 turns negative in the conversion and is caught by the test for less than
            // 0.
            if (!(v.is_number_integer() || v.is_number_unsigned()) || v.get<std::int64_t>() < 0 ||
                v.get<std::int64_t>() > 255) {
                return std::unexpected(std::string("a colour component must be an integer 0–255"));
            }
            c[i] = static_cast<std::uint8_t>(v.get<std::int64_t>());
        }
        return Rgba{c[0], c[1], c[2], c[3]};
    }
    if (value.is_string()) {
        const auto s = value.get<std::string>();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            std::uint8_t c[4] = {0, 0, 0, 255};
            // Pairs start at index 1, after '#'. Seven characters give three rounds and nine give
            // four, so "#1f2e3d" becomes 31, 46, 61 and keeps alpha 255.
            for (std::size_t i = 0; i * 2 + 1 < s.size(); ++i) {
                auto b = hex_byte(std::string_view(s).substr(1 + i * 2, 2));
                if (!b) {
                    return std::unexpected(fw::fmt("`{}` is not a colour", s));
                }
                c[i] = static_cast<std::uint8_t>(*b);
            }
            return Rgba{c[0], c[1], c[2], c[3]};
        }
        return std::unexpected(fw::fmt("`{}` is not a colour (#rrggbb or #rrggbbaa)", s));
    }
    return std::unexpected(std::string("a colour is [r, g, b, a] or \"#rrggbb[aa]\""));
}

// Two levels of emptiness: an error means the value was not understood, while a successful empty
// optional means the page asked for no particular theme.
Result<std::optional<Theme>> parse_theme(const Json& value) {
    if (value.is_null()) {
        return std::optional<Theme>();
    }
    if (value == "light") {
        return std::optional<Theme>(Theme::Light);
    }
    if (value == "dark") {
        return std::optional<Theme>(Theme::Dark);
    }
    return std::unexpected(std::string("a theme is \"light\", \"dark\" or null"));
}

// Coordinates may be negative. With scale 1.5, a Logical x of 100.5 becomes 150.75 and rounds to
// 151; a Physical one ignores the scale and is only rounded.
Result<plat::Point> parse_position(const Json& value, double scale) {
    if (!value.is_object()) {
        return std::unexpected(std::string("expected { type, x, y }"));
    }
    Result<bool> logical;
    if (!logical_type(value, logical)) {
        return std::unexpected(logical.error());
    }
    auto x = finite_number(value.value("x", Json()), "x");
    auto y = finite_number(value.value("y", Json()), "y");
    if (!x || !y) {
        // When both coordinates are bad, only the error for x is reported.
        return std::unexpected(!x ? x.error() : y.error());
    }
    const double f = *logical ? scale : 1.0;
    return plat::Point{static_cast<int>(std::lround(*x * f)),
                       static_cast<int>(std::lround(*y * f))};
}

// Works like parse_position, but refuses negative numbers. Logical 800 × 600 at scale 1.25 gives
// 1000 × 750.
Result<plat::Size> parse_size(const Json& value, double scale) {
    if (!value.is_object()) {
        return std::unexpected(std::string("expected { type, width, height }"));
    }
    Result<bool> logical;
    if (!logical_type(value, logical)) {
        return std::unexpected(logical.error());
    }
    auto w = finite_number(value.value("width", Json()), "width");
    auto h = finite_number(value.value("height", Json()), "height");
    if (!w || !h) {
        return std::unexpected(!w ? w.error() : h.error());
    }
    // Tested before scaling and rounding, so -0.4 is refused rather than rounded to 0. Zero itself
    // passes, unlike in the window options, where a size must be greater than 0.
    if (*w < 0 || *h < 0) {
        return std::unexpected(std::string("a size cannot be negative"));
    }
    const double f = *logical ? scale : 1.0;
    return plat::Size{static_cast<int>(std::lround(*w * f)), static_cast<int>(std::lround(*h * f))};
}

// Only "label" is mandatory. Other keys keep the WindowConfig defaults when absent, and keys not
// looked up here are ignored without an error.
Result<WindowConfig> parse_window_options(const Json& options, std::string_view cmd) {
    // Puts the key in front of the message, as in "width: must be greater than 0", so the page can
    // tell which option failed.
    auto bad = [&](std::string_view key, std::string_view message) {
        return std::unexpected(args::invalid_args(cmd, "options", fw::fmt("{}: {}", key, message)));
    };
    if (!options.is_object()) {
        return std::unexpected(
            args::invalid_args(cmd, "options", args::type_message(options, "an object")));
    }
    WindowConfig c;
    c.create = true;
    auto label = options.find("label");
    if (label == options.end() || !label->is_string()) {
        return bad("label", "a window needs a label (a string)");
    }
    c.label = label->get<std::string>();

    // The three readers below share one contract: an absent key succeeds and leaves `out`
    // untouched, so whatever default it held stays in force.
    auto get_string = [&](std::string_view key, std::string& out) -> Status {
        if (const Json* v = args::optional(options, key)) {
            if (!v->is_string()) {
                return bad(key, "expected a string");
            }
            out = v->get<std::string>();
        }
        return {};
    };
    auto get_bool = [&](std::string_view key, bool& out) -> Status {
        if (const Json* v = args::optional(options, key)) {
            if (!v->is_boolean()) {
                return bad(key, "expected a boolean");
            }
            out = v->get<bool>();
        }
        return {};
    };
    auto get_number = [&](std::string_view key, std::optional<double>& out,
                          bool positive) -> Status {
        if (const Json* v = args::optional(options, key)) {
            auto n = finite_number(*v, key);
            if (!n) {
                // The text from finite_number is replaced because it already names the key, which
                // `bad` would then repeat.
                return bad(key, "expected a number");
            }
            // Sizes pass `positive` as true; x and y pass false, since a window may sit at zero or
            // at negative coordinates.
            if (positive && *n <= 0) {
                return bad(key, "must be greater than 0");
            }
            out = *n;
        }
        return {};
    };

    std::string url = "index.html";
    // Read into optionals first because the config holds plain numbers for these two; they are
    // copied over below only if the page gave them. The minimum and maximum sizes are optional in
    // the config and are filled directly.
    std::optional<double> width, height;
    // Maps page keys to fields of `c`. The pointers refer to this local object, so the table must
    // be used before `c` is returned.
    const std::pair<std::string_view, bool*> bools[] = {
        {"center", &c.center},
        {"decorations", &c.decorations},
        {"transparent", &c.transparent},
        {"shadow", &c.shadow},
        {"resizable", &c.resizable},
        {"focus", &c.focus},
        {"visible", &c.visible},
        {"skipTaskbar", &c.skip_taskbar},
        {"minimizable", &c.minimizable},
        {"maximizable", &c.maximizable},
        {"closable", &c.closable},
        {"alwaysOnTop", &c.always_on_top},
        {"dragDropEnabled", &c.drag_drop_enabled},
        {"maximized", &c.maximized},
        {"fullscreen", &c.fullscreen},
    };
    // From here each read runs only while `s` is still good. The first failure therefore survives
    // to the check after the loop, and later keys cannot overwrite it.
    Status s = get_string("url", url);
    if (s)
        s = get_string("title", c.title);
    if (s)
        s = get_number("width", width, true);
    if (s)
        s = get_number("height", height, true);
    if (s)
        s = get_number("minWidth", c.min_width, true);
    if (s)
        s = get_number("minHeight", c.min_height, true);
    if (s)
        s = get_number("maxWidth", c.max_width, true);
    if (s)
        s = get_number("maxHeight", c.max_height, true);
    if (s)
        s = get_number("x", c.x, false);
    if (s)
        s = get_number("y", c.y, false);
    for (auto [key, field] : bools) {
        if (s)
            s = get_bool(key, *field);
    }
    if (!s) {
        return std::unexpected(s.error());
    }
    if (width)
        c.width = *width;
    if (height)
        c.height = *height;
    if (const Json* t = args::optional(options, "theme")) {
        auto theme = parse_theme(*t);
        if (!theme) {
            return bad("theme", theme.error());
        }
        c.theme = *theme;
    }
    if (const Json* bg = args::optional(options, "backgroundColor")) {
        auto color = parse_color(*bg);
        if (!color) {
            return bad("backgroundColor", color.error());
        }
        c.background_color = *color;
    }
    if (const Json* a = args::optional(options, "additionalBrowserArgs")) {
        if (!a->is_string()) {
            return bad("additionalBrowserArgs", "expected a string");
        }
        c.additional_browser_args = a->get<std::string>();  // kept, not used: WebKit takes none
    }
    // The kind is App whatever the page wrote, and the text is not examined here.
    // resolve_window_url is the function that turns such a value into a full URL or refuses it for
    // naming another origin.
    c.url = WindowUrl{WindowUrl::Kind::App, url};
    return c;
}

}  // namespace fw::detail
