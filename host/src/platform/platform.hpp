// The operating system behind one interface.
//
// A Platform is a backend ("gtk" for the real desktop, "fake" for tests) that hands out areas: one
// abstract class per area of the operating system (windows, web views, monitors, input, …). Adding
// an area takes three files and touches nothing else:
//
//   platform/<area>.hpp        the abstract class (namespace plat)
//   platform/gtk/<area>.cpp    its GTK implementation, registered with LIRN_PLATFORM_AREA(gtk, …)
//   platform/fake/<area>.cpp   its in-memory implementation, registered with
//   LIRN_PLATFORM_AREA(fake, …)
//
// Both backend folders are globbed by the build and linked whole, so the registrations are always
// present. Areas are created on first use (from the main thread) and live as long as the Platform.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/main_loop.hpp"

namespace plat {

class Platform;

enum class Backend { fake, gtk };

using AreaFactory = std::function<std::shared_ptr<void>(Platform&)>;

namespace detail {
void register_area(Backend backend, std::type_index area, AreaFactory factory);
const AreaFactory* find_area_factory(Backend backend, std::type_index area);
std::vector<std::type_index> registered_areas(Backend backend);
[[noreturn]] void missing_area(Backend backend, const char* area_name);

template <class Area, class Impl, Backend B>
struct AreaRegistration {
    AreaRegistration() {
        register_area(B, std::type_index(typeid(Area)), [](Platform& p) -> std::shared_ptr<void> {
            std::shared_ptr<Area> a = std::make_shared<Impl>(p);
            return a;
        });
    }
};
}  // namespace detail

// Registers `Impl` (constructible from Platform&) as the implementation of `Area` in `backend`.
#define LIRN_PLATFORM_AREA(backend, Area, Impl)                                         \
    static const ::plat::detail::AreaRegistration<Area, Impl, ::plat::Backend::backend> \
        lirn_platform_area_registration_##Impl{};

class Platform {
  public:
    explicit Platform(Backend backend) : backend_(backend) {}
    virtual ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    Backend backend() const { return backend_; }
    virtual MainLoop& loop() = 0;

    // The backend's implementation of `Area`. Ends the process with a message when the backend has
    // none linked in (a build fault, not a run-time condition).
    template <class Area>
    Area& area() {
        return *static_cast<Area*>(area_ptr(std::type_index(typeid(Area)), typeid(Area).name()));
    }

    // The fake backend's concrete class of an area, for tests: platform.area_as<fake::Windows,
    // plat::Windows>().
    template <class Impl, class Area>
    Impl& area_as() {
        return static_cast<Impl&>(area<Area>());
    }

  protected:
    // Backends call this at the end of their construction so that every area exists before the
    // event loop starts (areas may connect to each other while being made).
    void create_all_areas();
    // Backends call this first in their destructor so that areas go before the backend's own state.
    void destroy_areas();

  private:
    void* area_ptr(std::type_index type, const char* name);

    Backend backend_;
    std::recursive_mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> areas_;
    std::vector<std::shared_ptr<void>> creation_order_;
};

}  // namespace plat
