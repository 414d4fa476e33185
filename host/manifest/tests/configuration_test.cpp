/*
 * Holds the built configuration, icon and manifest against literal values, so a changed constant
 * has to be changed here too. Each test builds its own objects and stops at once if that fails,
 * because the later checks read through the result. The icon test also unpacks the front end's PNG
 * and compares it with the compiled-in pixels, and the last test looks into the assembled
 * manifest.
 */
#include "manifest/configuration.hpp"

#include <gtest/gtest.h>

#include <string>

#include "manifest/default_icon.hpp"
#include "manifest/host_manifest.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

using namespace lirn::manifest;

TEST(Configuration, IdentityBuildAndPackaging) {
    const auto config = build_config();
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->identity.product_name, "Lirn");
    EXPECT_EQ(config->identity.version, (fw::SemanticVersion{0, 1, 1, "", ""}));
    EXPECT_EQ(config->identity.identifier, "com.brindel.lirn");
    EXPECT_FALSE(config->identity.executable_name);
    EXPECT_EQ(config->build.dev_url.host, "localhost");
    EXPECT_EQ(config->build.dev_url.port, 5173);
    EXPECT_EQ(config->build.frontend_dist, "../dist");
    EXPECT_EQ(
        config->bundle.icons,
        (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                  "icons/icon.icns", "icons/icon.ico"}));
    EXPECT_EQ(config->bundle.external_binaries, std::vector<std::string>{"binaries/lirn-api"});
    EXPECT_TRUE(config->plugins.empty());
    EXPECT_FALSE(config->app.tray_icon);
    EXPECT_FALSE(config->app.global_script_object);

    const auto package = build_package_info();
    ASSERT_TRUE(package);
    EXPECT_EQ(package->name, "Lirn");
    // The two builders parse the version separately; this keeps their results equal.
    EXPECT_EQ(package->version, config->identity.version);
    EXPECT_EQ(package->short_name, "lirn");
}

TEST(Configuration, OnlyTheMainWindowIsDeclared) {
    const auto config = build_config();
    ASSERT_TRUE(config);
    ASSERT_EQ(config->app.windows.size(), 1u);
    // A window that pages open at run time is not declared in the configuration, so looking up its
    // label gives null.
    EXPECT_EQ(config->find_window("doc-center"), nullptr);
    const fw::WindowConfig* main = config->find_window("main");
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->create);
    EXPECT_EQ(main->url.kind, fw::WindowUrl::Kind::App);
    EXPECT_EQ(main->url.value, "index.html");
    EXPECT_EQ(main->title, "Lirn 助手");
    EXPECT_EQ(main->width, 1120);
    EXPECT_EQ(main->height, 720);
    EXPECT_EQ(main->min_width, 1080);
    EXPECT_EQ(main->min_height, 620);
    EXPECT_FALSE(main->max_width || main->max_height || main->x || main->y);
    EXPECT_TRUE(main->center);
    EXPECT_FALSE(main->decorations);
    EXPECT_EQ(main->background_throttling, fw::BackgroundThrottling::Disabled);
    ASSERT_TRUE(main->additional_browser_args);
    // The constant is joined from three literals of 67, 57 and 78 characters, 202 in all. A space
    // lost where two of them meet would merge two switches, and the length shows it.
    EXPECT_EQ(main->additional_browser_args->size(), 202u);
    EXPECT_TRUE(main->additional_browser_args->starts_with("--disable-features="));
    EXPECT_EQ(main->additional_browser_args->find('\n'), std::string::npos);
    EXPECT_TRUE(main->resizable && main->maximizable && main->minimizable && main->closable);
    EXPECT_TRUE(main->focus && main->focusable && main->visible && main->shadow);
    EXPECT_TRUE(main->drag_drop_enabled);
    // The flags are joined with ||, so a single true one fails the check, but the message does not
    // tell which.
    EXPECT_FALSE(main->transparent || main->maximized || main->fullscreen || main->always_on_top ||
                 main->always_on_bottom || main->skip_taskbar || main->content_protected ||
                 main->visible_on_all_workspaces);
    EXPECT_FALSE(main->incognito || main->zoom_hotkeys_enabled ||
                 main->browser_extensions_enabled || main->use_https_scheme ||
                 main->javascript_disabled);
    EXPECT_FALSE(main->theme || main->background_color || main->user_agent || main->proxy_url ||
                 main->data_directory || main->parent || main->window_effects || main->devtools);
}

TEST(Configuration, SecurityPolicy) {
    const auto config = build_config();
    ASSERT_TRUE(config);
    const auto& security = config->app.security;
    // The two sources set by the build are read through their functions, so the test holds for
    // whatever values were given, while the fixed sources and their order are compared literally.
    EXPECT_EQ(security.csp,
              "default-src 'self'; connect-src 'self' http://127.0.0.1:8765 http://localhost:8765 "
              "http://127.0.0.1:8787 http://localhost:8787 http://127.0.0.1:18787 "
              "http://localhost:18787 " +
                  std::string(account_service_origin()) + " " + std::string(maker_host_source()) +
                  " ipc: http://ipc.localhost https://ipc.localhost; img-src 'self' asset: "
                  "http://asset.localhost blob: data: http://127.0.0.1:8765 http://localhost:8765");
    // This prefix admits both http and https for the account service; the maker's source must be
    // https with a wildcard subdomain.
    EXPECT_TRUE(account_service_origin().starts_with("http"));
    EXPECT_TRUE(maker_host_source().starts_with("https://*."));
    EXPECT_FALSE(security.dev_csp);
    EXPECT_FALSE(security.freeze_prototype);
    EXPECT_FALSE(security.asset_protocol.enabled);
    EXPECT_TRUE(security.asset_protocol.scope.empty());
    EXPECT_TRUE(security.headers.empty());
    EXPECT_TRUE(security.csp_modification_disabled_for.empty());
}

TEST(DefaultIcon, IsTheProductArtworkAt32Pixels) {
    const fw::Icon icon = default_window_icon();
    ASSERT_EQ(icon.width, 32u);
    ASSERT_EQ(icon.height, 32u);
    // The size is asserted before any indexing, since a shorter array would be read past its end.
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // Pixels lie row by row with four bytes each: channel 0 of pixel (16, 2) is at (2 * 32 + 16) *
    // 4 = 320.
    const auto pixel = [&](int x, int y, int c) { return icon.rgba[(y * 32 + x) * 4 + c]; };
    for (int i = 0; i < 32 * 32; ++i) {
        ASSERT_EQ(icon.rgba[i * 4 + 3], 255) << "pixel " << i << " is not opaque";
    }
    // The four corners and a point near the top edge share one blue. Its red 37 and blue 235
    // differ widely, so swapped channels would fail here.
    for (const auto& [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {16, 2}}) {
        EXPECT_EQ(pixel(x, y, 0), 37);
        EXPECT_EQ(pixel(x, y, 1), 99);
        EXPECT_EQ(pixel(x, y, 2), 235);
    }
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(pixel(16, 16, c), 255);
    }

    // The same picture as the front end's 128 × 128 /lirn-icon.png, scaled down 4 × 4.
    int width = 0, height = 0, channels = 0;
    // The last argument asks for four channels whatever the file holds, so the index sums below
    // can count on four bytes per pixel; channels receives the file's own number.
    stbi_uc* png = stbi_load(LIRN_WEB_PUBLIC_DIR "/lirn-icon.png", &width, &height, &channels, 4);
    ASSERT_NE(png, nullptr) << stbi_failure_reason();
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 128);
    // The two size checks above record a failure but do not stop the test, so the loop repeats
    // them; a smaller picture would otherwise be read out of bounds.
    for (int y = 0; y < 32 && width == 128 && height == 128; ++y) {
        for (int x = 0; x < 32; ++x) {
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 4; ++dy) {
                    for (int dx = 0; dx < 4; ++dx) {
                        // Each icon pixel covers a block of 4 × 4 source pixels: x = 31 with dx =
                        // 3 reaches column 127, the last one.
                        sum += png[((y * 4 + dy) * 128 + x * 4 + dx) * 4 + c];
                    }
                }
                // Dividing by 16.0 keeps the fraction: a sum of 1000 gives 62.5, so icon values
                // from 55 to 70 pass. The margin leaves room for a scaling method other than a
                // plain average.
                EXPECT_NEAR(pixel(x, y, c), sum / 16.0, 8.0) << x << "," << y << " channel " << c;
            }
        }
    }
    // The caller owns the buffer from stbi_load. The checks in the loop do not return early, so
    // this line is reached even after mismatches.
    stbi_image_free(png);
}

TEST(HostManifest, HoldsEveryPart) {
    const auto manifest = build_host_manifest();
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(manifest->config.identity.identifier, "com.brindel.lirn");
    ASSERT_NE(manifest->assets, nullptr);
    EXPECT_TRUE(manifest->assets->get_asset("/index.html"));
    ASSERT_TRUE(manifest->default_window_icon);
    EXPECT_EQ(manifest->default_window_icon->rgba.size(), 4096u);
    EXPECT_EQ(manifest->package_info.short_name, "lirn");
    EXPECT_EQ(manifest->pattern, fw::PagePattern::Plain);
    // Passes only if the generated rows reached the table with their command key, label pattern
    // and local origin intact.
    EXPECT_TRUE(manifest->grants.admits("snip_pin_show", "snip-overlay", fw::OriginKind::Local));
    // The host's permissions are counted exactly, so adding or removing one means changing this
    // number.
    EXPECT_EQ(manifest->host_permissions.permissions.size(), 17u);
    EXPECT_FALSE(manifest->framework_permissions.empty());
    // Asserted rather than expected, because the next line reads element 0.
    ASSERT_EQ(manifest->fs_scope.allow.size(), 1u);
    EXPECT_EQ(manifest->fs_scope.allow[0].path, "$DOCUMENT/Lirn资料库/**");
}

}  // namespace
