#include "net/net_log.hpp"

#include <memory>
#include <mutex>

namespace vornalith {

namespace {
std::mutex hook_mutex;
std::shared_ptr<const NetLogHook> current_hook;
}  // namespace

void set_net_log_hook(NetLogHook hook) {
    auto next = hook ? std::make_shared<const NetLogHook>(std::move(hook)) : nullptr;
    std::lock_guard lock(hook_mutex);
    current_hook = std::move(next);
}

namespace net_detail {

void write_net_log(std::string_view line) {
    std::shared_ptr<const NetLogHook> hook;
    {
        std::lock_guard lock(hook_mutex);
        hook = current_hook;
    }
    if (!hook) return;
    try {
        (*hook)(line);
    } catch (...) {
    }
}

}  // namespace net_detail
}  // namespace vornalith
