// Hands a URI or a folder to the desktop (the system browser, the file manager).
#pragma once

#include <string>

#include "platform/types.hpp"

namespace plat {

class Launcher {
  public:
    virtual ~Launcher() = default;
    // Opens `uri` (http, https, file) with the desktop's default program. The URI is passed as one
    // argument to the opener; no shell is involved.
    virtual Status open_uri(const std::string& uri) = 0;
};

}  // namespace plat
