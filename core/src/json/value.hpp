#pragma once
// The generic JSON values of the system. `Json` keeps object keys in ascending byte order (its
// objects are std::map), which is the order every generic map is written in; `OrderedJson`
// keeps insertion order and carries typed records written straight to text in declared order.
#include <nlohmann/json.hpp>

namespace vornalith {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

}  // namespace vornalith
