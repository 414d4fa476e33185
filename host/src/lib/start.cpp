/*
 * Wires the host into the application builder. Nothing of the host starts here: the builder is
 * handed functions that it calls later, one for a second start, one for set-up and one for each
 * command from the page.
 */
#include "lib/start.hpp"

#include "framework/plugins/child_process/child_process_plugin.hpp"
#include "framework/plugins/clipboard/clipboard_plugin.hpp"
#include "framework/plugins/dialog/dialog_plugin.hpp"
#include "framework/plugins/fs/fs_plugin.hpp"
#include "framework/plugins/global_shortcut/global_shortcut_plugin.hpp"
#include "framework/plugins/notification/notification_plugin.hpp"
#include "framework/plugins/single_instance/single_instance_plugin.hpp"
#include "lib/bring_to_front.hpp"
#include "lib/dispatcher.hpp"
#include "lib/setup.hpp"

namespace lirn::lib {
namespace {

// The second start's arguments and folder are not looked at.
void single_instance_callback(fw::App& app, std::vector<std::string>, std::string) {
    // Takes the arguments by value and leaves them unnamed because the plugin's callback signature
    // demands them.
    on_second_instance(app);
}

}  // namespace

void configure_builder(fw::Builder& builder) {
    // The single-instance plugin goes in ahead of the others and is the only one given a host
    // callback.
    builder.plugin(fw::plugins::make_single_instance_plugin(&single_instance_callback))
        .plugin(fw::plugins::make_notification_plugin())
        .plugin(fw::plugins::make_child_process_plugin())
        .plugin(fw::plugins::make_fs_plugin())
        .plugin(fw::plugins::make_dialog_plugin())
        .plugin(fw::plugins::make_global_shortcut_plugin())
        .plugin(fw::plugins::make_clipboard_plugin());
    builder.setup(&app_setup);
    // One dispatcher receives the page's commands, so a new command is added there and not here.
    builder.invoke_handler(&dispatch_command);
}

}  // namespace lirn::lib
