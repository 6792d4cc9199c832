#pragma once
// The overlay operations, whose bodies the overlay tests also call:
//   "overlay.url"    {id}              -> the overlay's URL as a JSON string
//   "overlay.open"   {id, fit_content} -> the URL opened in the default browser; {"ok":true}
//   "overlay.rotate" {id}              -> a new read key; {"ok":true}
// The last two publish {"type":"data.changed"} on success. A missing or non-text id fails with
// "Falta el campo id"; every other error is the store's or the opener's text, unchanged.
#include <cstdint>
#include <functional>
#include <string>

#include "common/result.hpp"
#include "json/value.hpp"
#include "runtime/event_bus.hpp"

namespace vornalith {

class Store;

// Opens a URL in the system's default browser; a failure carries the launcher's text.
using UrlOpener = std::function<Status(const std::string& url)>;

// `port` is the one the overlay server listens on.
Result<Json> overlay_url_operation(std::uint16_t port, Store& store, const Json& input);
Result<Json> overlay_open_operation(std::uint16_t port, Store& store, const EventBus& events, const Json& input,
                                    const UrlOpener& open_url);
Result<Json> overlay_rotate_operation(Store& store, const EventBus& events, const Json& input);

}  // namespace vornalith
