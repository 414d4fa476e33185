#include "asset_tools/html_scripts.hpp"

#include <cstddef>

namespace lirn::tools {
namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool matches_ci(std::string_view text, std::size_t at, std::string_view word) {
    if (at + word.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lower(text[at + i]) != word[i]) {
            return false;
        }
    }
    return true;
}

std::size_t find_ci(std::string_view text, std::string_view word, std::size_t from) {
    for (std::size_t at = from; at + word.size() <= text.size(); ++at) {
        if (matches_ci(text, at, word)) {
            return at;
        }
    }
    return std::string_view::npos;
}

// Reads the attributes of an opening tag from `at` (just after the tag name). Returns the index
// after the closing '>' (npos when the tag never closes) and whether a src attribute is present.
std::size_t read_attributes(std::string_view html, std::size_t at, bool& has_src) {
    has_src = false;
    while (at < html.size()) {
        while (at < html.size() && (is_space(html[at]) || html[at] == '/')) {
            ++at;
        }
        if (at >= html.size()) {
            break;
        }
        if (html[at] == '>') {
            return at + 1;
        }
        const std::size_t name_start = at;
        while (at < html.size() && !is_space(html[at]) && html[at] != '=' && html[at] != '>' &&
               html[at] != '/') {
            ++at;
        }
        const std::string_view name = html.substr(name_start, at - name_start);
        if (name.size() == 3 && matches_ci(name, 0, "src")) {
            has_src = true;
        }
        while (at < html.size() && is_space(html[at])) {
            ++at;
        }
        if (at < html.size() && html[at] == '=') {
            ++at;
            while (at < html.size() && is_space(html[at])) {
                ++at;
            }
            if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
                const auto close = html.find(html[at], at + 1);
                if (close == std::string_view::npos) {
                    return std::string_view::npos;
                }
                at = close + 1;
            } else {
                while (at < html.size() && !is_space(html[at]) && html[at] != '>') {
                    ++at;
                }
            }
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::vector<std::string_view> inline_scripts(std::string_view html) {
    std::vector<std::string_view> scripts;
    std::size_t at = 0;
    while (at < html.size()) {
        const std::size_t open = html.find('<', at);
        if (open == std::string_view::npos) {
            break;
        }
        if (html.compare(open, 4, "<!--") == 0) {
            const auto end = html.find("-->", open + 4);
            if (end == std::string_view::npos) {
                break;
            }
            at = end + 3;
            continue;
        }
        const std::size_t after_name = open + 7;
        if (!matches_ci(html, open, "<script") || after_name >= html.size() ||
            !(is_space(html[after_name]) || html[after_name] == '>' || html[after_name] == '/')) {
            at = open + 1;
            continue;
        }
        bool has_src = false;
        const std::size_t body = read_attributes(html, after_name, has_src);
        if (body == std::string_view::npos) {
            break;
        }
        const std::size_t close = find_ci(html, "</script", body);
        if (close == std::string_view::npos) {
            break;
        }
        if (!has_src) {
            scripts.push_back(html.substr(body, close - body));
        }
        at = close + 8;
    }
    return scripts;
}

}  // namespace lirn::tools
