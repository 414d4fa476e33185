#pragma once
// Resources a page holds by number (open files, line readers, …): plugins add them, pages name
// them by id, `resources:close` drops them. Ids count from 1 and are never reused.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace fw {

using ResourceId = std::uint32_t;

struct Resource {
    virtual ~Resource() = default;
};

class ResourceTable {
  public:
    ResourceId add(std::shared_ptr<Resource> resource) {
        std::lock_guard lock(mutex_);
        ResourceId id = next_++;
        items_.emplace(id, std::move(resource));
        return id;
    }

    // The resource under `id` if it exists and is a T.
    template <class T>
    std::shared_ptr<T> get(ResourceId id) const {
        std::lock_guard lock(mutex_);
        auto it = items_.find(id);
        return it == items_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    }

    // Answers false when there was no such resource.
    bool close(ResourceId id) {
        std::shared_ptr<Resource> dropped;
        std::lock_guard lock(mutex_);
        auto it = items_.find(id);
        if (it == items_.end()) {
            return false;
        }
        dropped = std::move(it->second);
        items_.erase(it);
        return true;
    }

  private:
    mutable std::mutex mutex_;
    std::map<ResourceId, std::shared_ptr<Resource>> items_;
    ResourceId next_ = 1;
};

}  // namespace fw
