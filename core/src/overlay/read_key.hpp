#pragma once
// The read-key check of the overlay routes and feed sessions. Keys are compared as whole texts
// (imported overlays keep keys of another length), never checked for their form.
#include <string_view>

namespace vornalith {

class Store;

// Equal length and equal bytes; the time taken depends on the length only, not on where the
// first difference lies.
bool keys_equal(std::string_view stored, std::string_view presented);

// True when the overlay has a stored key equal to `presented`. Any store failure (no key row, a
// busy store) reads as a mismatch and leaves no trace.
bool read_key_matches(Store& store, std::string_view overlay_id, std::string_view presented);

}  // namespace vornalith
