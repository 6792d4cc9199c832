#pragma once
// A platform connector (Twitch, YouTube, TikTok) as the core's root sees it. `start_core`
// registers each one once, in the `Platforms` list of the `CoreRuntime`; the snapshot,
// `disconnect_all` and the restore of saved connections walk that list, and every platform
// publishes its status the same way (platform_service.hpp), so no step of the root names a
// platform. A new platform is a folder of its own whose service derives from `PlatformService`,
// its creation and entry in that list in start_core, and its operations, if it has any, as one
// more category of core/src/ops like every other.
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "runtime/runtime.hpp"

namespace vornalith {

class Platform : public std::enable_shared_from_this<Platform> {
public:
    virtual ~Platform() = default;

    // Its name: its snapshot key, its live and chat source, and the start of its status
    // message's type ("twitch" publishes "twitch.status").
    virtual std::string_view name() const = 0;
    // What the snapshot shows of it: its status under its name, and whatever else the page reads.
    virtual void add_to_snapshot(Json& snapshot) const = 0;
    // Stops its running task and reports "disconnected"; never fails.
    virtual void stop() = 0;
    // Takes a saved connection up again at start-up, reporting only through its status. Most
    // platforms have none.
    virtual Task<void> restore() { co_return; }
};

// `service` as the shared pointer that holds it (platforms are always made shared).
template <class T>
std::shared_ptr<T> shared_of(T& service) {
    return std::static_pointer_cast<T>(service.shared_from_this());
}

// The registered platforms, in the order `disconnect_all` stops them.
class Platforms {
public:
    Platforms() = default;
    Platforms(std::initializer_list<std::shared_ptr<Platform>> platforms) : list_(platforms) {}

    auto begin() const { return list_.begin(); }
    auto end() const { return list_.end(); }

    // The registered platform of type T; none when it is not registered.
    template <class T>
    std::shared_ptr<T> find() const {
        for (const auto& platform : list_)
            if (auto found = std::dynamic_pointer_cast<T>(platform)) return found;
        return nullptr;
    }

private:
    std::vector<std::shared_ptr<Platform>> list_;
};

}  // namespace vornalith
