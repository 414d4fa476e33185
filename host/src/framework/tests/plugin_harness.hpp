// An application on the fake platform with chosen plugins, and pages that call them through the
// real bridge (token, grants, dispatch) and hear the events delivered to them.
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

class PluginHarness {
  public:
    // Every key in `granted` is granted to every window.
    PluginHarness(std::vector<std::unique_ptr<Plugin>> plugins, std::vector<std::string> granted,
                  FsScope fs_scope = {}) {
        HostManifest manifest;
        manifest.config.identity.product_name = "Lirn";
        manifest.config.identity.identifier = "com.brindel.lirn";
        manifest.fs_scope = std::move(fs_scope);
        GrantTable::Grants grants;
        for (const auto& key : granted)
            grants[key].push_back({OriginKind::Local, "*"});
        manifest.grants = GrantTable(std::move(grants), {});
        Builder builder;
        for (auto& p : plugins)
            builder.plugin(std::move(p));
        auto built = builder.build(std::move(manifest), platform);
        if (!built) {
            ADD_FAILURE() << "build failed: " << built.error();
            return;
        }
        app = *built;
    }

    ~PluginHarness() { app.close(); }

    plat::fake::Loop& loop() { return platform->fake_loop(); }

    WebviewWindow open_window(const std::string& label) {
        auto window = WebviewWindowBuilder(app, label).build();
        EXPECT_TRUE(window) << (window ? "" : window.error());
        return *window;
    }

    // The page of `label` calls `cmd`; answers the reply text once it has arrived (the loop is
    // stepped until then, bounded).
    std::string call(const std::string& label, const std::string& cmd, Json args = Json::object()) {
        auto rec = app.runtime()->record_by_label(label);
        if (!rec)
            return "no window " + label;
        const Json body = {{"token", rec->token}, {"cmd", cmd}, {"args", std::move(args)}};
        auto slot = platform->webviews().post_message(rec->id, body.dump());
        for (int i = 0; i < 100 && !slot->has_value(); ++i) {
            loop().step();
            if (!slot->has_value())
                loop().wait_for_task(std::chrono::milliseconds(50));
        }
        return slot->value_or("no reply");
    }

    // The events delivered to the page of `label` so far, as JSON objects.
    std::vector<Json> delivered(const std::string& label) {
        std::vector<Json> events;
        auto rec = app.runtime()->record_by_label(label);
        if (!rec)
            return events;
        const auto* page = platform->webviews().page(rec->id);
        for (const auto& call : page->calls) {
            for (const auto& [name, value] : call.args) {
                if (name != "json")
                    continue;
                for (auto& e : Json::parse(value))
                    events.push_back(e);
            }
        }
        return events;
    }

    std::shared_ptr<plat::fake::FakePlatform> platform = plat::fake::make_platform();
    App app;
};

inline Json ok(const std::string& reply) {
    const Json r = Json::parse(reply);
    EXPECT_TRUE(r.value("ok", false)) << reply;
    return r.value("value", Json());
}

inline std::string error_of(const std::string& reply) {
    const Json r = Json::parse(reply);
    EXPECT_FALSE(r.value("ok", true)) << reply;
    return r.value("error", std::string());
}

}  // namespace fw::testing
