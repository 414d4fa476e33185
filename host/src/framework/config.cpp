/*
 * Parses the two textual values of the configuration, semantic versions and absolute URLs, into
 * their parts. Both parsers cut the text at its separators, check each piece and return an error
 * that quotes the whole input; neither hands back a partly filled value. Versions are peeled from
 * the right, build part first, while URLs are read from the left, scheme first.
 */
#include "framework/config.hpp"

#include <charconv>

namespace fw {
namespace {

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Dot-separated identifiers of a pre-release or build part: none empty, only [0-9A-Za-z-].
bool valid_identifiers(std::string_view part, bool numeric_without_leading_zero) {
    if (part.empty()) {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        // Without a further dot the identifier runs to the end of the part. A trailing dot, as in
        // "rc.", leads to one more round with an empty identifier, which is refused.
        const std::size_t end = std::min(part.find('.', start), part.size());
        const std::string_view id = part.substr(start, end - start);
        if (id.empty()) {
            return false;
        }
        bool numeric = true;
        for (char c : id) {
            if (!is_identifier_char(c)) {
                return false;
            }
            numeric = numeric && c >= '0' && c <= '9';
        }
        // For a pre-release, "rc.1", "0" and "01a" pass but "rc.01" fails; build parts skip this
        // rule, so "001" is fine there.
        if (numeric_without_leading_zero && numeric && id.size() > 1 && id[0] == '0') {
            return false;
        }
        if (end == part.size()) {
            return true;
        }
        start = end + 1;
    }
}

Result<std::uint64_t> parse_number(std::string_view text, std::string_view what,
                                   std::string_view whole) {
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, which rejects signs, spaces and stray dots; a number too
    // large for 64 bits is reported through ec.
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() ||
        (text.size() > 1 && text[0] == '0')) {
        return std::unexpected("invalid " + std::string(what) + " version number in \"" +
                               std::string(whole) + "\"");
    }
    return value;
}

}  // namespace

std::string SemanticVersion::to_string() const {
    std::string text =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty()) {
        text += "-" + pre_release;
    }
    if (!build.empty()) {
        text += "+" + build;
    }
    return text;
}

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    std::string_view rest = text;
    // The build part is cut off first because it may contain a dash: "1.2.3+a-b" has the build
    // "a-b" and no pre-release.
    if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
        version.build = std::string(rest.substr(plus + 1));
        if (!valid_identifiers(version.build, false)) {
            return std::unexpected("invalid build part in version \"" + std::string(text) + "\"");
        }
        rest = rest.substr(0, plus);
    }
    // The first dash starts the pre-release and later ones belong to it, so "1.0.0-rc-1" gives
    // "rc-1".
    if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(rest.substr(dash + 1));
        if (!valid_identifiers(version.pre_release, true)) {
            return std::unexpected("invalid pre-release part in version \"" + std::string(text) +
                                   "\"");
        }
        rest = rest.substr(0, dash);
    }
    const auto dot1 = rest.find('.');
    const auto dot2 = dot1 == std::string_view::npos ? dot1 : rest.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos) {
        return std::unexpected("version \"" + std::string(text) +
                               "\" is not of the form MAJOR.MINOR.PATCH");
    }
    auto major = parse_number(rest.substr(0, dot1), "major", text);
    auto minor = parse_number(rest.substr(dot1 + 1, dot2 - dot1 - 1), "minor", text);
    auto patch = parse_number(rest.substr(dot2 + 1), "patch", text);
    // When several numbers are bad, the leftmost is the one reported.
    for (const auto* part : {&major, &minor, &patch}) {
        if (!part->has_value()) {
            return std::unexpected(part->error());
        }
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

Result<Url> parse_url(std::string_view text) {
    const auto fail = [&](std::string_view why) {
        return std::unexpected("invalid URL \"" + std::string(text) + "\": " + std::string(why));
    };
    Url url;
    url.text = std::string(text);
    const auto colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0) {
        return fail("no scheme");
    }
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        // Digits, "+", "-" and "." are allowed only after the first character, which must be a
        // letter.
        if (!alpha && !(i > 0 && other)) {
            return fail("bad scheme");
        }
        url.scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    std::string_view rest = text.substr(colon + 3);
    const auto authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    url.path =
        authority_end == std::string_view::npos ? "/" : std::string(rest.substr(authority_end));
    if (url.path.empty() || url.path[0] != '/') {
        url.path.insert(0, "/");
    }
    // Only the authority is searched, so an "@" in the path is accepted.
    if (authority.find('@') != std::string_view::npos) {
        return fail("user information is not accepted");
    }
    // A bracketed IPv6 address has colons of its own, so an authority with "]" is not split here.
    if (const auto port_colon = authority.rfind(':');
        port_colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
        const std::string_view port = authority.substr(port_colon + 1);
        unsigned value = 0;
        const auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // A colon must be followed by a number up to 65535: "host:" and "host:70000" both fail.
        // Without a colon the port stays unset, and no default for the scheme is filled in.
        if (port.empty() || ec != std::errc{} || ptr != port.data() + port.size() ||
            value > 65535) {
            return fail("bad port");
        }
        url.port = static_cast<std::uint16_t>(value);
        authority = authority.substr(0, port_colon);
    }
    if (authority.empty()) {
        return fail("no host");
    }
    for (char c : authority) {
        url.host += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return url;
}

}  // namespace fw
