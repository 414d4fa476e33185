// The host's one invoke handler. Every host command is one entry of the command table: a name and
// the routine that runs it, either on the main thread (answering a value or an error text, or
// keeping the invocation to answer it later without holding the main thread) or as a task on the
// async runtime (which answers the invocation itself).
//
// Adding a command is one registration in command_list.cpp:
//
//   table.main_thread("focus_main_window", [](fw::Invocation& inv) { … return fw::Json(nullptr);
//   }); table.async("snip_pin_show", [](fw::Invocation inv) { … inv.responder.resolve(id); });
//
// A routine reads its own arguments with fw::args (framework/invoke_args.hpp), in the order its
// command lists them, and returns the first refusal as its error.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "framework/invoke.hpp"
#include "framework/result.hpp"

namespace lirn::lib {

using MainThreadCommand = std::function<fw::Result<fw::Json>(fw::Invocation& inv)>;
using AsyncCommand = std::function<void(fw::Invocation inv)>;
// Runs on the main thread and answers the invocation itself, when what it waits for is done.
using DeferredCommand = std::function<void(fw::Invocation inv)>;

class CommandTable {
  public:
    void main_thread(std::string name, MainThreadCommand run);
    void async(std::string name, AsyncCommand run);
    void main_thread_deferred(std::string name, DeferredCommand run);

    bool contains(std::string_view name) const { return commands_.contains(name); }
    std::size_t size() const { return commands_.size(); }

    // Runs the command named by `inv.cmd` (exact, case-sensitive match). Answers false for a name
    // that is not in the table (the framework then rejects the call with "Command {} not found").
    bool dispatch(fw::Invocation& inv) const;

  private:
    struct Entry {
        MainThreadCommand main_thread;
        AsyncCommand async;
        DeferredCommand deferred;
    };
    std::map<std::string, Entry, std::less<>> commands_;
};

// The host's commands (command_list.cpp).
const CommandTable& host_commands();

// The invoke handler installed by the start routine.
bool dispatch_command(fw::Invocation& inv);

}  // namespace lirn::lib
