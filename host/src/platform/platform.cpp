/*
 * Builds the areas of a platform on demand from factories kept in a process-wide registry.
 * Factories are registered per backend and type; area_ptr looks one up on first request, runs it
 * and keeps the object for later requests. The registry and each Platform have their own mutex.
 */
#include "platform/platform.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace plat {
namespace detail {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<Backend, std::vector<std::pair<std::type_index, AreaFactory>>> factories;
};

// The local static is built on first use, so registration also works from static initializers of
// other source files.
Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void register_area(Backend backend, std::type_index area, AreaFactory factory) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.factories[backend].emplace_back(area, std::move(factory));
}

// The first match wins when a type was registered twice. The pointer aims into the registry's
// vector, which a later registration for the same backend may move.
const AreaFactory* find_area_factory(Backend backend, std::type_index area) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto& [type, factory] : r.factories[backend]) {
        if (type == area) {
            return &factory;
        }
    }
    return nullptr;
}

std::vector<std::type_index> registered_areas(Backend backend) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::type_index> out;
    for (auto& [type, factory] : r.factories[backend]) {
        out.push_back(type);
    }
    return out;
}

void missing_area(Backend backend, const char* area_name) {
    std::fprintf(stderr, "platform: the %s backend has no implementation of %s linked in\n",
                 backend == Backend::gtk ? "gtk" : "fake", area_name);
    std::abort();
}

}  // namespace detail

Platform::~Platform() = default;

void* Platform::area_ptr(std::type_index type, const char* name) {
    std::lock_guard lock(mutex_);
    if (auto it = areas_.find(type); it != areas_.end()) {
        return it->second.get();
    }
    const AreaFactory* factory = detail::find_area_factory(backend_, type);
    // missing_area aborts, so the factory is not null below.
    if (factory == nullptr) {
        detail::missing_area(backend_, name);
    }
    std::shared_ptr<void> made = (*factory)(*this);
    void* raw = made.get();
    areas_.emplace(type, made);
    creation_order_.push_back(std::move(made));
    return raw;
}

void Platform::create_all_areas() {
    for (auto type : detail::registered_areas(backend_)) {
        area_ptr(type, type.name());
    }
}

void Platform::destroy_areas() {
    std::lock_guard lock(mutex_);
    // The map's references go first, so that each pop below can release the last one the Platform
    // holds; otherwise the map would decide the order.
    areas_.clear();
    // Later areas may depend on earlier ones: destroy in reverse order of creation.
    while (!creation_order_.empty()) {
        creation_order_.pop_back();
    }
}

}  // namespace plat
