// An application on the fake platform: a grant table of the test's choosing, pages that call the
// host through the real bridge (token, origin, grants, dispatch) and read what was delivered.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/builder.hpp"
#include "framework/detail/runtime.hpp"
#include "framework/window_builder.hpp"
#include "platform/fake/fake_platform.hpp"

namespace fw::testing {

// key → window-label patterns.
using GrantList = std::vector<std::pair<std::string, std::string>>;

inline HostManifest fake_manifest(const GrantList& grants, GrantTable::Keys known = {}) {
    HostManifest m;
    m.config.identity.product_name = "Lirn";
    m.config.identity.identifier = "com.brindel.lirn";
    m.config.identity.version = SemanticVersion{0, 1, 1, "", ""};
    GrantTable::Grants table;
    for (const auto& [key, pattern] : grants) {
        table[key].push_back(GrantEntry{OriginKind::Local, pattern});
    }
    m.grants = GrantTable(std::move(table), std::move(known));
    return m;
}

class FakeApp {
  public:
    std::shared_ptr<plat::fake::FakePlatform> platform = plat::fake::make_platform();
    App app;

    Status build(Builder& builder, HostManifest manifest) {
        BuildOptions options;
        options.async_workers = 2;
        options.getenv = [](std::string_view name) -> std::optional<std::string> {
            if (name == "HOME") {
                return "/home/tester";
            }
            return std::nullopt;
        };
        auto built = builder.build(std::move(manifest), platform, options);
        if (!built) {
            return std::unexpected(built.error());
        }
        app = *built;
        return {};
    }

    ~FakeApp() {
        if (app) {
            app.close();
        }
    }

    plat::fake::Loop& loop() { return platform->fake_loop(); }
    plat::fake::Windows& windows() { return platform->windows(); }
    plat::fake::WebViews& webviews() { return platform->webviews(); }
    plat::fake::CallLog& calls() { return platform->calls(); }

    WebviewWindow open(const std::string& label) {
        auto w = WebviewWindowBuilder(app, label).build();
        EXPECT_TRUE(w) << (w ? "" : w.error());
        return w ? *w : WebviewWindow();
    }

    std::shared_ptr<detail::WindowRecord> record(const std::string& label) {
        return app.runtime()->record_by_label(label);
    }

    // The page of `label` posts a call; answers the reply slot (filled when the host answers).
    std::shared_ptr<std::optional<std::string>> post(const std::string& label,
                                                     const std::string& cmd,
                                                     Json args = Json::object(),
                                                     std::optional<std::string> token = {}) {
        auto rec = record(label);
        if (!rec) {
            ADD_FAILURE() << "no window " << label;
            return std::make_shared<std::optional<std::string>>();
        }
        const Json body = {
            {"token", token.value_or(rec->token)}, {"cmd", cmd}, {"args", std::move(args)}};
        return webviews().post_message(rec->id, body.dump());
    }

    // post() and step the loop until the reply arrives (bounded); the reply as JSON.
    Json call(const std::string& label, const std::string& cmd, Json args = Json::object()) {
        return reply_of(post(label, cmd, std::move(args)));
    }

    // The page of `label` posts `text` as it stands; the reply as JSON.
    Json call_raw(const std::string& label, const std::string& text) {
        return reply_of(webviews().post_message(record(label)->id, text));
    }

    // Steps the loop until `slot` is filled (bounded); the reply as JSON.
    Json reply_of(const std::shared_ptr<std::optional<std::string>>& slot) {
        for (int i = 0; i < 100 && !slot->has_value(); ++i) {
            loop().step();
            if (!slot->has_value()) {
                loop().wait_for_task(std::chrono::milliseconds(20));
            }
        }
        if (!slot->has_value()) {
            return Json{{"ok", false}, {"error", "no reply"}};
        }
        return Json::parse(**slot);
    }

    // Every event delivered to the page of `label` so far, in order.
    std::vector<Json> delivered(const std::string& label) {
        std::vector<Json> out;
        auto rec = record(label);
        if (!rec) {
            return out;
        }
        for (const auto& c : webviews().page(rec->id)->calls) {
            for (const auto& [name, text] : c.args) {
                if (name == "json") {
                    for (auto& e : Json::parse(text)) {
                        out.push_back(e);
                    }
                }
            }
        }
        return out;
    }
};

}  // namespace fw::testing
