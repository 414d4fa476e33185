/*
 * Queues each dialog request with its callback until a test answers it, oldest first, open and
 * save alike.
 */
#include "platform/fake/dialogs.hpp"

#include "platform/fake/fake_platform.hpp"

namespace plat::fake {

void Dialogs::open(const OpenDialogSpec& spec, WindowId parent, Done done) {
    calls_of(platform_).record("dialogs.open " + spec.title);
    pending_.push_back({{spec, parent}, std::move(done)});
}

void Dialogs::save(const SaveDialogSpec& spec, WindowId parent, Done done) {
    calls_of(platform_).record("dialogs.save " + spec.title);
    pending_.push_back({{spec, parent}, std::move(done)});
}

void Dialogs::answer(Result<std::vector<std::string>> paths) {
    if (pending_.empty())
        return;
    // Taken off the queue before the callback runs, so the callback can open another dialog
    // without disturbing this entry.
    Pending p = std::move(pending_.front());
    pending_.pop_front();
    p.done(std::move(paths));
}

}  // namespace plat::fake
