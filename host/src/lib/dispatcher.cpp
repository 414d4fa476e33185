/*
 * Maps command names to routines and runs the one an invocation asks for. Each registration fills
 * one of an entry's three slots and replaces an earlier entry of the same name; dispatch tells the
 * kind from the slot that is set. An unknown name returns false and leaves the invocation
 * unanswered.
 */
#include "lib/dispatcher.hpp"

#include <memory>

#include "framework/app.hpp"

namespace lirn::lib {

void CommandTable::main_thread(std::string name, MainThreadCommand run) {
    commands_[std::move(name)] = Entry{std::move(run), nullptr, nullptr};
}

void CommandTable::async(std::string name, AsyncCommand run) {
    commands_[std::move(name)] = Entry{nullptr, std::move(run), nullptr};
}

void CommandTable::main_thread_deferred(std::string name, DeferredCommand run) {
    commands_[std::move(name)] = Entry{nullptr, nullptr, std::move(run)};
}

bool CommandTable::dispatch(fw::Invocation& inv) const {
    const auto it = commands_.find(inv.cmd);
    if (it == commands_.end()) {
        return false;
    }
    const Entry& entry = it->second;
    if (entry.main_thread) {
        inv.responder.answer(entry.main_thread(inv));
        return true;
    }
    if (entry.deferred) {
        entry.deferred(std::move(inv));
        return true;
    }
    // The task owns the invocation and answers it; nothing here waits for it.
    auto owned = std::make_shared<fw::Invocation>(std::move(inv));
    // The handle is copied out before the spawn, because the task may move the invocation away
    // while spawn is still running; a refused spawn leaves it here to be rejected.
    const fw::App app = owned->app();
    AsyncCommand run = entry.async;
    if (!app.spawn([owned, run] { run(std::move(*owned)); })) {
        owned->responder.reject("Command " + owned->cmd + " failed: the async runtime has stopped");
    }
    return true;
}

bool dispatch_command(fw::Invocation& inv) {
    return host_commands().dispatch(inv);
}

}  // namespace lirn::lib
