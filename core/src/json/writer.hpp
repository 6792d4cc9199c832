#pragma once
// The one JSON writer: compact, integers in plain decimal, floats in the shortest form that reads
// back to the same value (with ".0" when whole), non-finite floats as null, the two-character
// escapes for quote, backslash, \b \f \n \r \t, other control characters as \u00xx, everything
// else as UTF-8. Generic values come out with sorted keys, ordered ones in insertion order.
#include <string>

#include "json/value.hpp"

namespace vornalith::json {

std::string write(const Json& value);
std::string write(const OrderedJson& value);

// The shortest round-trip text of a finite double as the writer puts it ("1.0", "0.1", "1e21").
std::string format_float(double value);
// The same shortest digits, always in plain decimal ("1e300" as its 301 digits, "1.0").
std::string format_float_plain(double value);

// A string literal with the writer's escapes, quotes included.
std::string quote(std::string_view text);
// The same literal appended to `out` (a secret's text goes straight into its zeroing buffer).
void append_quoted(std::string& out, std::string_view text);

}  // namespace vornalith::json
