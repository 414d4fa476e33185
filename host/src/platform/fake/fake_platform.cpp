/*
 * Creates a fake platform with shared ownership; it lives until its last holder lets go.
 */
#include "platform/fake/fake_platform.hpp"

namespace plat::fake {

std::shared_ptr<FakePlatform> make_platform() {
    return std::make_shared<FakePlatform>();
}

}  // namespace plat::fake
