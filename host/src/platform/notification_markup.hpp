// Notification text for servers that read the body as markup: a file name such as "a<b>&c.txt"
// must show as it is, not as formatting or a broken entity.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// "&", "<", ">", '"' and "'" as entities; valid for the notification servers' body markup and
// for XML alike.
std::string escape_notification_markup(std::string_view text);

}  // namespace plat
