/*
 * Serves pages and scripts from the embedded assets with the configured content security policy
 * and checks the complete responses. Requests go through serve(), which draws a new random nonce
 * for each page, so the tests can't expect a fixed body: they read the nonce out of the page and
 * then compare the rest of the page or the policy header with it. The asset table and the parsed
 * policy are built once and shared, and the tests only read them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "asset_tools/html_scripts.hpp"
#include "asset_tools/script_hash.hpp"
#include "framework/page_protocol.hpp"
#include "manifest/configuration.hpp"
#include "manifest/host_manifest.hpp"

namespace {

using Policy = std::map<std::string, std::set<std::string>>;

// The function-local static is built on the first call and lives until the program ends, so
// references to assets taken from it stay valid across tests.
const fw::AssetTable& table() {
    static const auto instance = lirn::manifest::embedded_asset_table();
    return *instance;
}

const std::optional<fw::Csp>& policy() {
    static const std::optional<fw::Csp> instance =
        fw::Csp::parse(lirn::manifest::content_security_policy());
    return instance;
}

fw::PageResponse serve(std::string_view url) {
    return fw::serve_page(table(), policy(), url, fw::os_random_nonce);
}

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Returns a pointer into the response, so the response must outlive it; a null result means the
// header is absent. The name is compared with its exact case.
const std::string* header(const fw::PageResponse& response, std::string_view name) {
    for (const auto& [key, value] : response.headers) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

// Directive name → set of sources, so that comparisons ignore order.
Policy parse_policy(std::string_view text) {
    Policy parsed;
    for (const auto& directive : fw::Csp::parse(text).directives) {
        // Without this check a repeated directive would be merged silently into one set, and the
        // comparisons below could pass on a header that states it twice.
        EXPECT_FALSE(parsed.contains(directive.name)) << "repeated " << directive.name;
        parsed[directive.name].insert(directive.sources.begin(), directive.sources.end());
    }
    return parsed;
}

// The style nonce the page carries on its head style element.
std::string page_style_nonce(const std::string& page) {
    const std::string_view marker = "<style nonce=\"";
    const auto at = page.find(marker);
    EXPECT_NE(at, std::string::npos);
    // An EXPECT does not leave the function, so the missing marker needs its own return; otherwise
    // the position arithmetic would run on npos.
    if (at == std::string::npos) {
        return {};
    }
    const auto start = at + marker.size();
    const auto end = page.find('"', start);
    const std::string nonce = page.substr(start, end - start);
    EXPECT_FALSE(nonce.empty());
    EXPECT_EQ(nonce.find_first_not_of("0123456789"), std::string::npos) << nonce;
    return nonce;
}

// Picks the script with the most bytes, the first one found on a tie. The result is empty when the
// table has no .js asset, which the caller has to check.
std::string largest_script_key() {
    std::string largest;
    std::size_t size = 0;
    for (const auto& [key, blob] : table().list_assets()) {
        if (key.ends_with(".js") && table().get_asset(key)->size() > size) {
            size = table().get_asset(key)->size();
            largest = std::string(key);
        }
    }
    return largest;
}

TEST(PageServing, EveryRouteOfTheApplicationAnswersTheIndexPage) {
    const auto index = text_of(*table().get_asset("/index.html"));
    // Client-side routes, missing assets and odd paths all get the index page with status 200, not
    // an error, so that the application can do its own routing.
    for (const char* url :
         {"lirn://localhost/", "lirn://localhost", "lirn://localhost/index.html",
          "lirn://localhost/login", "lirn://localhost/project-mode/70726f6a2d31",
          "lirn://localhost/notebook/6162?name=%E7%AC%94%E8%AE%B0", "lirn://localhost/doc-center",
          "lirn://localhost/debug-tools", "lirn://localhost/snip-overlay",
          "lirn://localhost/snip-pin/1734412345678", "lirn://localhost/no/such/route",
          "lirn://localhost/assets/MainView-D_ImTVh4.js", "lirn://localhost/assets/",
          "lirn://localhost/../index.html"}) {
        const auto response = serve(url);
        EXPECT_EQ(response.status, 200) << url;
        EXPECT_EQ(response.content_type, "text/html") << url;
        EXPECT_NE(header(response, fw::kCspHeader), nullptr) << url;
        // The served page is the stored one with its style nonce filled in.
        auto body = text_of(response.body);
        const auto nonce = page_style_nonce(body);
        const auto at = body.find("<style nonce=\"" + nonce + "\"");
        ASSERT_NE(at, std::string::npos) << url;
        // 14 is the length of the text <style nonce=" in front of the value. With the tag found at
        // 100, the nonce starts at 114; putting the placeholder back there must give the stored
        // page byte for byte.
        body.replace(at + 14, nonce.size(), fw::kStyleNoncePlaceholder);
        EXPECT_EQ(body, index) << url;
    }
}

TEST(PageServing, ScriptWithAQueryIsServedAsItIsWithoutAPolicy) {
    const auto key = largest_script_key();
    ASSERT_FALSE(key.empty());
    // The query and the fragment must be dropped before the lookup, or the key would not be found
    // and the index page would come back instead.
    const auto response = serve("lirn://localhost" + key + "?v=3#x");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, "text/javascript");
    EXPECT_EQ(response.body, *table().get_asset(key));
    EXPECT_EQ(header(response, fw::kCspHeader), nullptr);
}

TEST(PageServing, PagePolicyHoldsTheConfiguredDirectivesHashesAndTheStyleNonce) {
    const auto response = serve("lirn://localhost/");
    const auto* csp = header(response, fw::kCspHeader);
    ASSERT_NE(csp, nullptr);
    const Policy served = parse_policy(*csp);
    const Policy configured = parse_policy(lirn::manifest::content_security_policy());

    // The five are default-src, connect-src, img-src, script-src and style-src. The first three
    // must pass through unchanged, while the last two gain hashes and the nonce.
    EXPECT_EQ(served.size(), 5u);
    for (const char* name : {"default-src", "connect-src", "img-src"}) {
        EXPECT_EQ(served.at(name), configured.at(name)) << name;
    }

    // Rebuilds the script sources independently: 'self', one hash for each .js asset, and one for
    // each inline script of the page as served. Set equality means that a surplus source fails
    // just like a missing one.
    std::set<std::string> expected_scripts = {"'self'"};
    for (const auto& [key, blob] : table().list_assets()) {
        if (key.ends_with(".js")) {
            expected_scripts.insert(lirn::tools::csp_sha256(text_of(*table().get_asset(key))));
        }
    }
    const auto page = text_of(response.body);
    for (const auto script : lirn::tools::inline_scripts(page)) {
        expected_scripts.insert(lirn::tools::csp_sha256(script));
    }
    EXPECT_EQ(served.at("script-src"), expected_scripts);

    const auto nonce = page_style_nonce(page);
    EXPECT_EQ(served.at("style-src"), (std::set<std::string>{"'self'", "'nonce-" + nonce + "'"}));
}

TEST(PageServing, NoTwoPageResponsesShareANonce) {
    std::set<std::string> nonces;
    constexpr int kRequests = 64;
    for (int i = 0; i < kRequests; ++i) {
        const auto page =
            text_of(serve(i % 2 ? "lirn://localhost/" : "lirn://localhost/login").body);
        // Equal nonces collapse in the set, so 64 entries remain only if all 64 differ. The
        // requests alternate between two addresses, so reuse per address or across addresses would
        // show.
        nonces.insert(page_style_nonce(page));
    }
    EXPECT_EQ(nonces.size(), static_cast<std::size_t>(kRequests));
}

}  // namespace
