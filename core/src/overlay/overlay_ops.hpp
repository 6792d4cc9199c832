#pragma once
// The command layer's overlay operations, each one call from its table line:
//   "overlay.url"    {id}              -> the overlay's URL as a JSON string
//   "overlay.open"   {id, fit_content} -> the URL opened in the default browser; {"ok":true}
//   "overlay.rotate" {id}              -> a new read key; {"ok":true}
// The last two publish {"type":"data.changed"} on success. A missing or non-text id fails with
// "Falta el campo id"; every other error is the store's or the opener's text, unchanged.
#include <functional>
#include <string>

#include "common/result.hpp"
#include "json/value.hpp"

namespace vornalith {

struct CoreRuntime;

// Opens a URL in the system's default browser; a failure carries the launcher's text.
using UrlOpener = std::function<Status(const std::string& url)>;

Result<Json> overlay_url_operation(CoreRuntime& runtime, const Json& input);
Result<Json> overlay_open_operation(CoreRuntime& runtime, const Json& input, const UrlOpener& open_url);
Result<Json> overlay_rotate_operation(CoreRuntime& runtime, const Json& input);

}  // namespace vornalith
