// Fake global shortcuts: grabs are recorded; tests press keys and mark keys as taken elsewhere.
#pragma once

#include <map>
#include <vector>

#include "platform/global_shortcuts.hpp"
#include "platform/platform.hpp"

namespace plat::fake {

class GlobalShortcuts final : public plat::GlobalShortcuts {
  public:
    explicit GlobalShortcuts(Platform& platform) : platform_(platform) {}
    void set_handler(Handler handler) override { handler_ = std::move(handler); }
    Status grab(int id, const Hotkey& hotkey) override;
    Status ungrab(int id) override;

    // Test controls.
    void take_elsewhere(Hotkey hotkey) { taken_.push_back(std::move(hotkey)); }
    // Presses (and releases) a key as the user would; queued to the loop. Answers whether a grab
    // of this process matched.
    bool press(const Hotkey& hotkey);
    const std::map<int, Hotkey>& grabs() const { return grabs_; }

  private:
    Platform& platform_;
    Handler handler_;
    std::map<int, Hotkey> grabs_;
    std::vector<Hotkey> taken_;
};

}  // namespace plat::fake
