#pragma once
// The net layer writes nothing by itself: it tells a hook that the shell installs (its log
// facility). A line names the method, the host and the outcome (status or error text) only: never a
// request target, a query string, a header or a body, which carry tokens.
#include <functional>
#include <string_view>

namespace vornalith {

using NetLogHook = std::function<void(std::string_view line)>;

// Replaces the hook (an empty one: lines are dropped, the default). The hook must not throw; it is
// called from the runtime's worker threads.
void set_net_log_hook(NetLogHook hook);

}  // namespace vornalith

namespace vornalith::net_detail {
// Hands one line to the hook (the net module's own use).
void write_net_log(std::string_view line);
}  // namespace vornalith::net_detail
