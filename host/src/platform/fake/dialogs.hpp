// Fake file dialogs: remember what was asked; tests answer them.
#pragma once

#include <deque>
#include <variant>

#include "platform/dialogs.hpp"
#include "platform/platform.hpp"

namespace plat::fake {

class Dialogs final : public plat::Dialogs {
  public:
    explicit Dialogs(Platform& platform) : platform_(platform) {}
    void open(const OpenDialogSpec& spec, WindowId parent, Done done) override;
    void save(const SaveDialogSpec& spec, WindowId parent, Done done) override;

    // Test controls.
    struct Asked {
        std::variant<OpenDialogSpec, SaveDialogSpec> spec;
        WindowId parent = 0;
    };
    std::size_t open_count() const { return pending_.size(); }
    const Asked& oldest() const { return pending_.front().asked; }
    // The user answers the oldest open dialog (empty: cancel). Runs the callback now.
    void answer(Result<std::vector<std::string>> paths);

  private:
    struct Pending {
        Asked asked;
        Done done;
    };
    Platform& platform_;
    std::deque<Pending> pending_;
};

}  // namespace plat::fake
