/*
 * Tests how a request for one of the application's pages becomes a response. The URL is reduced to
 * a key, the key is looked up in an asset table through a chain of fallbacks, and HTML pages get
 * nonces in place of their placeholders plus a policy header that names the same nonces. MapTable
 * and a counting nonce source stand in for the embedded assets and the random source, so whole
 * bodies and headers can be compared.
 */
#include "framework/page_protocol.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Files = std::map<std::string, std::string, std::less<>>;

// A table over plain strings; the embedded table is tested with the product's manifest.
class MapTable : public fw::AssetTable {
  public:
    explicit MapTable(Files files) : files_(std::move(files)) {}

    std::optional<std::vector<std::uint8_t>> get_asset(std::string_view key) const override {
        // The transparent comparator of Files allows a lookup by string_view without building a
        // string first.
        const auto found = files_.find(key);
        if (found == files_.end()) {
            return std::nullopt;
        }
        return std::vector<std::uint8_t>(found->second.begin(), found->second.end());
    }
    std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_assets()
        const override {
        return {};
    }
    // The index page gets one hash more than other keys, which lets a test see which page key the
    // hashes were asked for.
    std::vector<fw::ScriptHash> asset_script_hashes(std::string_view page_key) const override {
        std::vector<fw::ScriptHash> hashes{{fw::ScriptHashKind::Script, "'sha256-file'"}};
        if (page_key == "/index.html") {
            hashes.push_back({fw::ScriptHashKind::Script, "'sha256-inline'"});
        }
        return hashes;
    }

  private:
    Files files_;
};

std::string body_of(const fw::PageResponse& response) {
    return {response.body.begin(), response.body.end()};
}

// Answers the first header whose name matches exactly, case included, or null. The pointer leads
// into the response and is valid only as long as that lives.
const std::string* header(const fw::PageResponse& response, std::string_view name) {
    for (const auto& [key, value] : response.headers) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

// Hands out start, start + 1 and so on without failing. The count lives in the closure itself,
// hence mutable.
fw::NonceSource counter(std::uint64_t start) {
    return [next = start]() mutable -> std::expected<std::uint64_t, std::string> { return next++; };
}

TEST(PageProtocol, RequestKeys) {
    // Query and fragment are cut first, then a single trailing slash, and percent escapes are
    // decoded last: "/notebook/abc//" keeps one slash, and "/%2F" becomes "//" because its second
    // slash appears only after the cut. Malformed escapes stay as text, doubled slashes and dot
    // segments are left alone, and an empty path means the index page.
    const std::pair<const char*, const char*> cases[] = {
        {"lirn://localhost/", "/index.html"},
        {"lirn://localhost", "/index.html"},
        {"lirn://localhost?x=1", "/index.html"},
        {"lirn://localhost/index.html?theme=dark#top", "/index.html"},
        {"lirn://localhost/assets/a.js?v=2", "/assets/a.js"},
        {"lirn://localhost/assets/a.js#x?y", "/assets/a.js"},
        {"lirn://localhost/login/", "/login"},
        {"lirn://localhost/notebook/abc//", "/notebook/abc/"},
        {"lirn://localhost/a%20b.txt", "/a b.txt"},
        {"lirn://localhost/%E8%B5%84%E6%96%99", "/资料"},
        {"lirn://localhost/bad%zz%4", "/bad%zz%4"},
        {"lirn://localhost/a//b/./c/../d", "/a//b/./c/../d"},
        {"lirn://localhost/%2F", "//"},
        {"/snip-pin/42", "/snip-pin/42"},
        {"", "/index.html"},
    };
    for (const auto& [url, key] : cases) {
        EXPECT_EQ(fw::request_key(url), key) << url;
    }
}

TEST(PageProtocol, FallbackChainEndsAtTheIndexPage) {
    const MapTable table(Files{{"/index.html", "<html>index</html>"},
                               {"/about.html", "<html>about</html>"},
                               {"/docs/index.html", "<html>docs</html>"},
                               {"/a b.txt", "spaced"},
                               {"/assets/app.js", "console.log(1)"}});
    // "/about" is found as /about.html and "/docs/" as /docs/index.html. Whatever finds no file
    // gets the index page with status 200, even a missing script. Dot segments are not folded, so
    // "/docs/../about" names no file and ends at the index page rather than at about.
    const std::pair<const char*, const char*> cases[] = {
        {"lirn://localhost/", "<html>index</html>"},
        {"lirn://localhost/about", "<html>about</html>"},
        {"lirn://localhost/docs/", "<html>docs</html>"},
        {"lirn://localhost/a%20b.txt", "spaced"},
        {"lirn://localhost/assets/app.js?v=1", "console.log(1)"},
        {"lirn://localhost/assets/missing.js", "<html>index</html>"},
        {"lirn://localhost/project-mode/70726f6a", "<html>index</html>"},
        {"lirn://localhost/docs/../about", "<html>index</html>"},
    };
    for (const auto& [url, body] : cases) {
        const auto response = fw::serve_page(table, std::nullopt, url, counter(1));
        EXPECT_EQ(response.status, 200) << url;
        EXPECT_EQ(body_of(response), body) << url;
    }
}

TEST(PageProtocol, NothingToServeIsA500) {
    // Without an index page in the table the chain has nowhere to end.
    const MapTable table(Files{{"/assets/app.js", "x"}});
    const auto response = fw::serve_page(table, std::nullopt, "lirn://localhost/x", counter(1));
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.content_type, "text/plain");
    EXPECT_EQ(body_of(response), "asset not found");
}

TEST(PageProtocol, PagesGetFreshNoncesAndThePolicy) {
    const MapTable table(Files{
        {"/index.html",
         "<style nonce=\"__LIRN_STYLE_NONCE__\"></style><style nonce=\"__LIRN_STYLE_NONCE__\">"
         "</style><script nonce=\"__LIRN_SCRIPT_NONCE__\"></script>"},
        {"/assets/app.js", "const s = '__LIRN_STYLE_NONCE__'"}});
    const auto policy = fw::Csp::parse("default-src 'self'; img-src data:");

    const auto page = fw::serve_page(table, policy, "lirn://localhost/", counter(100));
    EXPECT_EQ(page.content_type, "text/html");
    // Script placeholders are replaced first, then style ones, each with its own nonce.
    EXPECT_EQ(body_of(page),
              "<style nonce=\"101\"></style><style nonce=\"102\"></style>"
              "<script nonce=\"100\"></script>");
    const auto* csp = header(page, fw::kCspHeader);
    ASSERT_NE(csp, nullptr);
    // The configured policy has neither script-src nor style-src, so both are appended, starting
    // with 'self'. The inline hash shows that the table was asked with the resolved key
    // "/index.html", although the URL named only "/".
    EXPECT_EQ(*csp,
              "default-src 'self'; img-src data:; script-src 'self' 'nonce-100' 'sha256-file' "
              "'sha256-inline'; style-src 'self' 'nonce-101' 'nonce-102'");

    // Non-pages are served as they are, without a policy.
    const auto script = fw::serve_page(table, policy, "lirn://localhost/assets/app.js", counter(1));
    EXPECT_EQ(body_of(script), "const s = '__LIRN_STYLE_NONCE__'");
    EXPECT_EQ(script.content_type, "text/javascript");
    EXPECT_EQ(header(script, fw::kCspHeader), nullptr);
}

TEST(PageProtocol, FailingRandomSourceServesNoPage) {
    const MapTable table(Files{{"/index.html", "<style nonce=\"__LIRN_STYLE_NONCE__\"></style>"}});
    // The page holds a placeholder, so it needs a nonce. When none can be had, the page is
    // withheld and the reason becomes the body, instead of the placeholder going out unreplaced.
    const fw::NonceSource broken = []() -> std::expected<std::uint64_t, std::string> {
        return std::unexpected("getrandom failed: Function not implemented");
    };
    const auto response = fw::serve_page(table, std::nullopt, "lirn://localhost/", broken);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(body_of(response), "nonce unavailable: getrandom failed: Function not implemented");
}

TEST(PageProtocol, ContentTypesByExtensionThenContent) {
    const auto bytes = [](std::string_view text) {
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    // Rows with empty content show that the extension decides alone and that its case is ignored.
    // Keys without an extension are judged by their content: the PNG signature, a doctype after
    // leading blanks, or an svg element after the XML declaration. Bytes that match nothing become
    // application/octet-stream.
    const std::tuple<const char*, std::string, const char*> cases[] = {
        {"/index.html", "", "text/html"},
        {"/assets/a.js", "", "text/javascript"},
        {"/assets/a.mjs", "", "text/javascript"},
        {"/assets/a.css", "", "text/css"},
        {"/favicon.svg", "", "image/svg+xml"},
        {"/lirn-icon.png", "", "image/png"},
        {"/LOGO.PNG", "", "image/png"},
        {"/blob", "\x89PNG\r\n\x1a\n....", "image/png"},
        {"/page", "  <!DOCTYPE html><html>", "text/html"},
        {"/drawing", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
        {"/data", "\x01\x02", "application/octet-stream"},
    };
    for (const auto& [key, content, type] : cases) {
        EXPECT_EQ(fw::content_type_for(key, bytes(content)), type) << key;
    }
}

TEST(PageProtocol, OnlyTheApplicationsOwnPagesAreLocal) {
    // Scheme and host must match as a whole: "localhost.evil.test" merely begins with the right
    // text, and a port or another scheme makes a different origin. The bare origin without a path
    // still counts as local.
    EXPECT_EQ(fw::origin_kind("lirn://localhost/index.html"), fw::OriginKind::Local);
    EXPECT_EQ(fw::origin_kind("lirn://localhost"), fw::OriginKind::Local);
    EXPECT_EQ(fw::origin_kind("lirn://localhost.evil.test/"), fw::OriginKind::Remote);
    EXPECT_EQ(fw::origin_kind("lirn://localhost:8080/"), fw::OriginKind::Remote);
    EXPECT_EQ(fw::origin_kind("https://localhost/"), fw::OriginKind::Remote);
    EXPECT_EQ(fw::origin_kind("about:blank"), fw::OriginKind::Remote);
}

TEST(PageProtocol, OsRandomNoncesDiffer) {
    const auto a = fw::os_random_nonce();
    const auto b = fw::os_random_nonce();
    // Both results must hold a value before they are dereferenced below. Two random 64-bit numbers
    // agree about once in 2^64 draws, so the comparison does not fail by chance in practice.
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
}

}  // namespace
