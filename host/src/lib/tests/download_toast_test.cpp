// The page's notification command and a click on a download notification, on the fake platform.
#include <gtest/gtest.h>

#include "download_watch_notify/toast.hpp"
#include "lib/bring_to_front.hpp"
#include "lib/tests/lib_harness.hpp"

namespace lirn::lib {
namespace {

using testing::LibHarness;

class DownloadToastTest : public ::testing::Test {
  protected:
    // The toast target lives outside the harness and outlasts it, so whatever an earlier test left
    // is taken out first. The page must be listening before any click, or the activation events
    // would not reach it.
    void SetUp() override {
        main_ = h_.open("main");
        (void)download_watch_notify::take_last_toast_target();
        const auto listening = fw::Json::parse(
            h_.call("main", "event:listen", {{"event", "download-watch-notification-activate"}}));
        ASSERT_EQ(listening["ok"], true) << listening.dump();
    }

    // The activation payloads the page has received, in order.
    std::vector<fw::Json> activations() {
        // Rebuilt from all calls recorded for the page, so the list grows over a test. Events
        // arrive as a JSON array in the argument named "json", and one call can carry several;
        // other events are passed over.
        std::vector<fw::Json> out;
        auto rec = h_.app.runtime()->record_by_label("main");
        for (const auto& c : h_.webviews().page(rec->id)->calls) {
            for (const auto& [name, text] : c.args) {
                if (name != "json")
                    continue;
                for (const auto& e : fw::Json::parse(text)) {
                    if (e["event"] == "download-watch-notification-activate")
                        out.push_back(e["payload"]);
                }
            }
        }
        return out;
    }

    std::string send(fw::Json args) {
        return h_.call("main", "send_download_watch_notification", std::move(args));
    }

    LibHarness h_;
    fw::WebviewWindow main_;
};

TEST_F(DownloadToastTest, ArgumentsAreReadInOrderAndARefusalLeavesTheSlotAlone) {
    download_watch_notify::store_last_toast_target("/dl/earlier.zip");
    // Both body and path are wrong here, but only body is reported, which shows the reading order:
    // title, body, path.
    const auto refused = fw::Json::parse(send({{"title", "t"}, {"body", 3}}));
    EXPECT_EQ(refused["error"],
              "invalid args `body` for command `send_download_watch_notification`: invalid type: "
              "integer `3`, expected a string");
    EXPECT_EQ(fw::Json::parse(send({{"title", "t"}, {"body", "b"}}))["error"],
              "invalid args `path` for command `send_download_watch_notification`: command "
              "send_download_watch_notification missing required key path");
    EXPECT_TRUE(h_.platform->notifications().shown().empty());
    // Taking the target proves that neither refused call had stored its own.
    EXPECT_EQ(download_watch_notify::take_last_toast_target(), "/dl/earlier.zip");
}

TEST_F(DownloadToastTest, AFailedShowIsTriedOncePlainAndAClickBringsMainWithTheNewestTarget) {
    auto& area = h_.platform->notifications();
    // The first attempt fails and the second, without an icon, succeeds. The caller sees plain
    // success, and just one notification is listed.
    area.fail_next_show("no icon for you");
    EXPECT_EQ(fw::Json::parse(send({{"title", "Lirn 有新版本"},
                                    {"body", "V0.1.1.351"},
                                    {"path", "__app_update__|https://example.invalid/x"}}))["ok"],
              true);
    ASSERT_EQ(area.shown().size(), 1u);
    const auto [first_id, spec] = area.shown()[0];  // a copy: later shows grow the list
    EXPECT_EQ(spec.title, "Lirn 有新版本");
    EXPECT_EQ(spec.app_name, "Lirn");
    EXPECT_EQ(spec.desktop_entry, "com.brindel.lirn");
    EXPECT_TRUE(spec.icon.empty());

    // Stores a newer target over the first one; there is one slot, not one per notification.
    EXPECT_EQ(fw::Json::parse(send({{"title", "t"}, {"body", ""}, {"path", "/dl/b.pdf"}}))["ok"],
              true);
    ASSERT_TRUE(main_.minimize());
    // A click on the older notification carries the newest target; a second click carries none.
    area.invoke_action(first_id, "default");
    ASSERT_TRUE(h_.step_until([&] { return activations().size() == 1; }));
    EXPECT_EQ(activations()[0], "/dl/b.pdf");
    EXPECT_FALSE(*main_.is_minimized());
    // The first click emptied the slot, so this one delivers an empty string although its own
    // notification was sent with /dl/b.pdf.
    area.invoke_action(area.shown()[1].first, "default");
    ASSERT_TRUE(h_.step_until([&] { return activations().size() == 2; }));
    EXPECT_EQ(activations()[1], "");
}

TEST_F(DownloadToastTest, TheCommandWaitsForTheServiceWithoutHoldingTheMainThread) {
    auto& area = h_.platform->notifications();
    // The fake service now keeps its answers back, which leaves the command pending until
    // release_held.
    area.hold_answers(true);
    auto rec = h_.app.runtime()->record_by_label("main");
    const fw::Json body = {{"token", rec->token},
                           {"cmd", "send_download_watch_notification"},
                           {"args", {{"title", "Lirn 有新版本"}, {"body", ""}, {"path", "/dl/a"}}}};
    // Posted by hand because call would step the loop until the reply came, and here it cannot
    // come before the release. The token in the body is the one of the window's own record, as in
    // call.
    auto notice = h_.webviews().post_message(rec->id, body.dump());
    ASSERT_TRUE(h_.step_until([&] { return area.held() == 1; }));
    // Meanwhile the main thread serves every other call.
    EXPECT_EQ(fw::Json::parse(h_.call("main", "primary_mouse_down"))["ok"], true);
    // The other call was answered while this one was still open, so the wait does not occupy the
    // main thread.
    EXPECT_FALSE(notice->has_value());
    area.release_held();
    ASSERT_TRUE(h_.step_until([&] { return notice->has_value(); }));
    EXPECT_EQ(fw::Json::parse(**notice), (fw::Json{{"ok", true}, {"value", nullptr}}));
}

}  // namespace
}  // namespace lirn::lib
