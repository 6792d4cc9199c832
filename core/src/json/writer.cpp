/*
 * Turns generic and ordered JSON values into compact text. Both write overloads feed one recursive
 * template that appends to a single string, so the key order comes from the order in which each
 * object type iterates. Floats first become their shortest digits plus an exponent, and a layout
 * step then places the point or the exponent. Strings and keys pass through the same escaping.
 */
#include "json/writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vornalith::json {

namespace {

// The shortest decimal digits that read back to `value`, and the power of ten of the first one.
struct ShortestDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// The value must be finite: the text of an infinity or NaN has no exponent part, and stoi would
// throw. Without a precision, to_chars picks the shortest digits that round-trip; -0.05 arrives as
// -5e-02 and gives negative, digits 5 and exponent -2.
ShortestDigits shortest_digits(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)ec;
    std::string_view sci(buffer, std::size_t(end - buffer));
    ShortestDigits out;
    out.negative = sci.front() == '-';
    if (out.negative) sci.remove_prefix(1);
    auto e = sci.find('e');
    for (char c : sci.substr(0, e))
        if (c != '.') out.digits += c;
    out.exponent = std::stoi(std::string(sci.substr(e + 1)));
    return out;
}

// An exponent of n from 0 up puts n + 1 digits before the point. Digits 5 with exponent -2 give
// 0.05, digits 15 with exponent 3 are padded to 1500.0, and digits 1234 with exponent 1 split into
// 12.34. Zero has digit 0 and exponent 0, hence 0.0.
std::string plain_layout(const ShortestDigits& d) {
    std::string out = d.negative ? "-" : "";
    int count = int(d.digits.size());
    if (d.exponent < 0) {
        out += "0.";
        out.append(std::size_t(-d.exponent - 1), '0');
        out += d.digits;
    } else if (d.exponent + 1 >= count) {
        out += d.digits;
        out.append(std::size_t(d.exponent + 1 - count), '0');
        out += ".0";
    } else {
        out += d.digits.substr(0, std::size_t(d.exponent + 1));
        out += '.';
        out += d.digits.substr(std::size_t(d.exponent + 1));
    }
    return out;
}

}  // namespace

std::string format_float(double value) {
    // Plain decimal for exponents from -5 to 15, as the common JSON writers lay it out;
    // scientific notation without "+" beyond.
    ShortestDigits d = shortest_digits(value);
    // So 1e15 is written as 1000000000000000.0 and 1e16 as 1e16.
    if (d.exponent >= -5 && d.exponent < 16) return plain_layout(d);
    std::string out = d.negative ? "-" : "";
    out += d.digits.substr(0, 1);
    if (d.digits.size() > 1) {
        out += '.';
        out += d.digits.substr(1);
    }
    out += 'e';
    out += std::to_string(d.exponent);
    return out;
}

std::string format_float_plain(double value) { return plain_layout(shortest_digits(value)); }

namespace {

template <class J>
void append_value(std::string& out, const J& value) {
    switch (value.type()) {
    case J::value_t::null: out += "null"; break;
    case J::value_t::boolean: out += value.template get<bool>() ? "true" : "false"; break;
    case J::value_t::number_integer: out += std::to_string(value.template get<std::int64_t>()); break;
    // Unsigned numbers are read as such because values above the int64 maximum would not survive
    // the signed branch.
    case J::value_t::number_unsigned: out += std::to_string(value.template get<std::uint64_t>()); break;
    case J::value_t::number_float: {
        double d = value.template get<double>();
        out += std::isfinite(d) ? format_float(d) : "null";
        break;
    }
    case J::value_t::string: append_quoted(out, value.template get_ref<const std::string&>()); break;
    case J::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += ',';
            first = false;
            append_value(out, item);
        }
        out += ']';
        break;
    }
    case J::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out += ',';
            first = false;
            append_quoted(out, it.key());
            out += ':';
            append_value(out, it.value());
        }
        out += '}';
        break;
    }
    // Binary and discarded values have no JSON form and land here.
    default: out += "null"; break;
    }
}

}  // namespace

// Every text is built in one growing buffer that starts at 128 bytes.
constexpr std::size_t kInitialCapacity = 128;

std::string write(const Json& value) {
    std::string out;
    out.reserve(kInitialCapacity);
    append_value(out, value);
    return out;
}

std::string write(const OrderedJson& value) {
    std::string out;
    out.reserve(kInitialCapacity);
    append_value(out, value);
    return out;
}

void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        // In UTF-8 the bytes of a non-ASCII character are 0x80 and up. Where char is signed they
        // would be negative and pass the test for below 0x20, so the comparison is made unsigned
        // and they are copied through unchanged.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
                out += escape;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

std::string quote(std::string_view text) {
    std::string out;
    append_quoted(out, text);
    return out;
}

}  // namespace vornalith::json
