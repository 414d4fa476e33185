// The bridge on the fake platform: the checks before anything runs, dispatch, answers that are
// dropped, and events reaching pages as JSON data.
#include <gtest/gtest.h>

#include "framework/tests/fake_app.hpp"

namespace fw {
namespace {

using testing::fake_manifest;
using testing::FakeApp;

struct Counter {
    int host_calls = 0;
};

class BridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        builder.invoke_handler([this](Invocation& inv) {
            ++counter.host_calls;
            if (inv.cmd == "snip_overlay_start" || inv.cmd == "notebook_adjust_width_by") {
                inv.responder.resolve(Json{{"from", inv.label()}});
                return true;
            }
            if (inv.cmd == "snip_pin_show") {
                // Taken to a worker that never answers: the reply must still come back.
                auto r = std::make_shared<Responder>(std::move(inv.responder));
                inv.app().spawn([r] { (void)r; });
                return true;
            }
            return false;
        });
        ASSERT_TRUE(f.build(builder, fake_manifest({{"snip_overlay_start", "main"},
                                                    {"snip_pin_show", "main"},
                                                    {"notebook_adjust_width_by", "notebook-*"},
                                                    {"api_startup_error", "main"},
                                                    {"window:set_size", "main"},
                                                    {"window:inner_size", "*"},
                                                    {"event:listen", "*"},
                                                    {"event:emit", "*"},
                                                    {"event:emit_to", "main"}},
                                                   {"window:destroy"})));
        ASSERT_TRUE(f.app.start(nullptr));
        f.open("main");
        f.open("notebook-6162");
    }

    Builder builder;
    FakeApp f;
    Counter counter;
};

TEST_F(BridgeTest, RefusalsComeBeforeAnythingRuns) {
    struct Case {
        std::string label, cmd;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"notebook-6162", "snip_overlay_start", "Command snip_overlay_start not allowed by ACL"},
        {"main", "notebook_adjust_width_by", "Command notebook_adjust_width_by not allowed by ACL"},
        {"notebook-6162", "window:set_size", "Command window:set_size not allowed by ACL"},
        {"main", "window:destroy", "Command window:destroy not allowed by ACL"},
        {"main", "no_such_command", "Command no_such_command not found"},
        {"main", "fs:write_file", "Command fs:write_file not found"},
    };
    for (const auto& c : cases) {
        auto reply = f.call(
            c.label, c.cmd,
            {{"label", "main"}, {"value", {{"type", "Physical"}, {"width", 10}, {"height", 10}}}});
        EXPECT_EQ(reply, (Json{{"ok", false}, {"error", c.error}})) << c.label << " " << c.cmd;
    }
    EXPECT_EQ(counter.host_calls, 0);
    EXPECT_TRUE(f.calls().starting_with("windows.size").empty());

    // A granted host command that the handler does not know is "not found" after the grant check.
    EXPECT_EQ(f.call("main", "api_startup_error"),
              (Json{{"ok", false}, {"error", "Command api_startup_error not found"}}));
    // A granted one runs and answers, with the caller known.
    EXPECT_EQ(f.call("notebook-6162", "notebook_adjust_width_by"),
              (Json{{"ok", true}, {"value", {{"from", "notebook-6162"}}}}));
}

TEST_F(BridgeTest, ACallWithoutTheWindowsTokenOrFromAnotherOriginIsRefused) {
    auto wrong = f.post("main", "snip_overlay_start", Json::object(), std::string("guess"));
    ASSERT_TRUE(wrong->has_value());
    EXPECT_EQ(Json::parse(**wrong)["error"], "Command snip_overlay_start not allowed by ACL");

    auto rec = f.record("main");
    const Json body = {
        {"token", rec->token}, {"cmd", "snip_overlay_start"}, {"args", Json::object()}};
    auto remote = f.webviews().post_message(rec->id, body.dump(), "https://evil.example/");
    ASSERT_TRUE(remote->has_value());
    EXPECT_EQ(Json::parse(**remote)["error"], "Command snip_overlay_start not allowed by ACL");

    auto garbage = f.webviews().post_message(rec->id, "{not json");
    ASSERT_TRUE(garbage->has_value());
    EXPECT_FALSE(Json::parse(**garbage)["ok"].get<bool>());
    EXPECT_EQ(counter.host_calls, 0);
}

TEST_F(BridgeTest, AMessageNestedTooDeeplyIsRefusedBeforeItIsRead) {
    f.call("main", "event:listen", {{"event", "deep"}});
    auto rec = f.record("main");
    const auto with_payload = [&](std::size_t levels) {
        return R"({"token":")" + rec->token +
               R"(","cmd":"event:emit","args":{"event":"deep","payload":)" +
               std::string(levels, '[') + std::string(levels, ']') + "}}";
    };
    // The call object and its args take two levels; the payload may use the rest.
    EXPECT_EQ(f.call_raw("main", with_payload(126)), (Json{{"ok", true}, {"value", nullptr}}));
    for (const std::size_t levels : {std::size_t{127}, std::size_t{100'000}}) {
        EXPECT_EQ(f.call_raw("main", with_payload(levels)),
                  (Json{{"ok", false}, {"error", "refused call: nested deeper than 128 levels"}}))
            << levels;
    }
    EXPECT_EQ(f.delivered("main").size(), 1u);
}

TEST_F(BridgeTest, AReplyDroppedUnansweredRejects) {
    auto reply = f.call("main", "snip_pin_show");
    EXPECT_EQ(reply, (Json{{"ok", false},
                           {"error", "Command snip_pin_show was dropped without an answer"}}));
}

TEST_F(BridgeTest, EventPayloadsSurviveAsDataNeverAsScript) {
    const std::string hostile =
        "quote\" apostrophe' backslash\\ </script> line\u2028sep\u2029 emoji \U0001F600 nul\x01";
    const Json payload = {{"text", hostile}, {"list", {hostile, 1, nullptr}}};
    auto id = f.call("main", "event:listen", {{"event", "ui-theme-changed"}})["value"];
    auto other = f.call("notebook-6162", "event:listen", {{"event", "ui-theme-changed"}})["value"];
    ASSERT_TRUE(f.app.emit("ui-theme-changed", payload));
    ASSERT_TRUE(f.call("notebook-6162", "event:emit",
                       {{"event", "ui-theme-changed"}, {"payload", payload}})["ok"]);

    for (auto [label, listener] : {std::pair{"main", id}, std::pair{"notebook-6162", other}}) {
        auto events = f.delivered(label);
        ASSERT_EQ(events.size(), 2u) << label;
        for (const auto& e : events) {
            EXPECT_EQ(e["event"], "ui-theme-changed");
            EXPECT_EQ(e["id"], listener);
            EXPECT_EQ(e["windowLabel"], label);
            EXPECT_EQ(e["payload"], payload);
        }
        // The payload travels as an argument in ASCII-only JSON; the script body never holds it.
        auto rec = f.record(label);
        for (const auto& c : f.webviews().page(rec->id)->calls) {
            EXPECT_EQ(c.body.find("quote"), std::string::npos);
            for (const auto& [name, text] : c.args) {
                for (unsigned char ch : text) {
                    EXPECT_LT(ch, 0x80);
                }
            }
        }
    }
}

TEST_F(BridgeTest, EmitToReachesOnlyThatLabelAndItsWatchers) {
    f.call("main", "event:listen", {{"event", "ping"}});
    f.call("notebook-6162", "event:listen", {{"event", "ping"}});
    // main watches the notebook's own events.
    auto watch = f.call(
        "main", "event:listen",
        {{"event", "ping"}, {"target", {{"kind", "WebviewWindow"}, {"label", "notebook-6162"}}}});
    ASSERT_TRUE(f.call("main", "event:emit_to",
                       {{"target", "notebook-6162"}, {"event", "ping"}, {"payload", 1}})["ok"]);
    auto at_notebook = f.delivered("notebook-6162");
    auto at_main = f.delivered("main");
    ASSERT_EQ(at_notebook.size(), 1u);
    ASSERT_EQ(at_main.size(), 1u);
    EXPECT_EQ(at_main[0]["id"], watch["value"]);
}

TEST_F(BridgeTest, ANewDocumentForgetsTheOldPagesListeners) {
    f.call("main", "event:listen", {{"event", "ping"}});
    f.webviews().finish_load(f.record("main")->id);
    ASSERT_TRUE(f.app.emit("ping", nullptr));
    EXPECT_TRUE(f.delivered("main").empty());
}

TEST_F(BridgeTest, PagesStayOnTheAppOriginAndWebLinksGoToTheBrowser) {
    const auto id = f.record("main")->id;
    struct Case {
        std::string url;
        bool new_window;
        bool allowed;
        bool to_browser;
    };
    const std::vector<Case> cases = {
        {"lirn://localhost/notebook/1?name=a", false, true, false},
        {"about:blank", false, true, false},
        {"https://example.com/docs", false, false, true},
        {"http://user:secret@example.com/", false, false, true},
        {"file:///etc/passwd", false, false, false},
        {"lirn://evil/index.html", false, false, false},
        {"javascript:alert(1)", false, false, false},
        {"lirn://localhost/x", true, false, false},
        {"https://example.com/new", true, false, true},
    };
    auto& launcher = f.platform->launcher();
    for (const auto& c : cases) {
        const auto before = launcher.opened().size();
        const bool allowed = c.new_window ? f.webviews().open_new_window(id, c.url)
                                          : f.webviews().navigate(id, c.url);
        EXPECT_EQ(allowed, c.allowed) << c.url;
        EXPECT_EQ(launcher.opened().size() - before, c.to_browser ? 1u : 0u) << c.url;
        if (c.to_browser) {
            EXPECT_EQ(launcher.opened().back(), c.url);
        }
        f.platform->fake_loop().advance(std::chrono::seconds(1));
    }
}

TEST_F(BridgeTest, APageOpensAFewLinksASecondAtMost) {
    const auto id = f.record("main")->id;
    auto& launcher = f.platform->launcher();
    for (int i = 0; i < 50; ++i) {
        EXPECT_FALSE(f.webviews().navigate(id, "https://example.com/" + std::to_string(i)));
    }
    EXPECT_EQ(launcher.opened().size(), 3u);
    f.platform->fake_loop().advance(std::chrono::seconds(1));
    EXPECT_FALSE(f.webviews().open_new_window(id, "https://example.com/later"));
    EXPECT_EQ(launcher.opened().size(), 4u);
    EXPECT_EQ(launcher.opened().back(), "https://example.com/later");
}

TEST_F(BridgeTest, AFileOurPageMadeIsSavedWhereTheUserChoosesAndNowhereOnCancel) {
    const auto id = f.record("main")->id;
    const std::string blob = "blob:lirn://localhost/6d1f0e52-2b0c-4a57-9d1e-0f3c9a7b1c2d";
    // Following such a blob downloads it; a blob of any other origin goes nowhere.
    EXPECT_FALSE(f.webviews().navigate(id, blob));
    EXPECT_FALSE(f.webviews().navigate(id, "blob:https://example.com/6d1f0e52"));
    EXPECT_EQ(f.webviews().downloads(), std::vector<std::string>{blob});

    auto& dialogs = f.platform->dialogs();
    auto saved = f.webviews().ask_download_destination(id, {blob, "../名词库.json"});
    ASSERT_EQ(dialogs.open_count(), 1u);
    const auto& offered = std::get<plat::SaveDialogSpec>(dialogs.oldest().spec);
    EXPECT_EQ(offered.default_path, "/home/tester/Downloads/名词库.json");
    EXPECT_EQ(dialogs.oldest().parent, id);
    EXPECT_FALSE(saved->has_value()) << "the download waits for the user";
    dialogs.answer(std::vector<std::string>{"/data/exports/glossary.json"});
    ASSERT_TRUE(saved->has_value());
    EXPECT_EQ(**saved, std::filesystem::path("/data/exports/glossary.json"));

    for (auto answer : {Result<std::vector<std::string>>(std::vector<std::string>{}),
                        Result<std::vector<std::string>>(std::unexpected("no display"))}) {
        auto cancelled = f.webviews().ask_download_destination(id, {blob, "名词库.db"});
        dialogs.answer(answer);
        ASSERT_TRUE(cancelled->has_value());
        EXPECT_FALSE(cancelled->value().has_value());
    }

    // A download that is not one of our blobs is cancelled without asking.
    auto foreign =
        f.webviews().ask_download_destination(id, {"https://example.com/a.exe", "a.exe"});
    EXPECT_EQ(dialogs.open_count(), 0u);
    ASSERT_TRUE(foreign->has_value());
    EXPECT_FALSE(foreign->value().has_value());
}

}  // namespace
}  // namespace fw
