// A notebook page with unsaved edits holds its window's close: the host keeps the next close
// request of that window back (the page is told of it and asks the user), and the page closes the
// window itself once the edit is saved or dropped. A hold keeps back one request only, so a page
// that no longer answers cannot keep its window open past a second close.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "framework/result.hpp"
#include "framework/webview_window.hpp"

namespace lirn::lib {

class CloseHolds {
  public:
    void set(std::string_view label, bool held);
    // Whether a close request of `label` is to be kept back; the hold is used up by it.
    bool take(std::string_view label);
    // The window is gone: nothing of it is kept.
    void forget(std::string_view label);

  private:
    std::mutex mutex_;
    std::set<std::string, std::less<>> held_;
};

// `notebook_hold_close {held}` of the calling window (main thread). The holds are the
// application's managed state, made with the first hold.
fw::Result<fw::Json> notebook_hold_close(const fw::App& app, const fw::WebviewWindow& window,
                                         bool held);

}  // namespace lirn::lib
