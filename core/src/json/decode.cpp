/*
 * Words the errors of JSON decoding and decodes strings, booleans and doubles. A codec first
 * checks that the node is readable, then its kind; a mismatch goes through throw_invalid_type to
 * throw_failure, which throws a DecodeFailure. Message and position travel separately in it until
 * failure_text joins them. The functions ending in _message only return text and leave the
 * throwing to their caller.
 */
#include "json/decode.hpp"

#include <cmath>
#include <cstdio>

#include "json/writer.hpp"

namespace vornalith::json {

namespace {

// A float as the messages show it: the shortest digits that read back to the same value, laid
// out in plain decimal (never an exponent), with ".0" when whole: 1e300 is a 1, 300 zeros and
// ".0", not the 301 digits of its exact binary value.
std::string message_float(double value) {
    // NaN and the infinities have no digits to lay out, so they are named before the formatter is
    // called.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return format_float_plain(value);
}

// A string as the messages quote it: quote, backslash and control characters escaped.
std::string message_string(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        // Read as unsigned: where char is signed, the bytes of non-ASCII characters would be
        // negative, fall below 0x20 and be escaped. This way UTF-8 passes through unchanged.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escape[12];
                std::snprintf(escape, sizeof escape, "\\u{%x}", unsigned(c));
                out += escape;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

// An array or object is reported where it starts, since its end may be far below the place the
// reader has to look at; other values are reported at their end.
std::optional<Position> report_position(const Node& node, const DecodeContext& ctx) {
    if (node.kind == Node::Kind::Array || node.kind == Node::Kind::Object) return ctx.at(node.start);
    return ctx.at(node.end);
}

}  // namespace

// Scalars are shown with their value, such as integer `5`, while arrays and objects are only
// named, so their content never swells a message.
std::string describe_found(const Node& node) {
    switch (node.kind) {
    case Node::Kind::Null: return "null";
    case Node::Kind::Boolean: return node.boolean ? "boolean `true`" : "boolean `false`";
    case Node::Kind::Integer: return "integer `" + std::to_string(node.integer) + "`";
    case Node::Kind::Unsigned: return "integer `" + std::to_string(node.unsigned_) + "`";
    case Node::Kind::Float: return "floating point `" + message_float(node.floating) + "`";
    case Node::Kind::String: return "string " + message_string(node.text);
    case Node::Kind::Array: return "sequence";
    case Node::Kind::Object: return "map";
    }
    // Reached only by a kind without a case above; it gives every path a return value.
    return "null";
}

// Two names read "`a` or `b`", three or more read "one of `a`, `b`, `c`". The names keep the order
// of the list.
std::string name_list(const std::vector<std::string_view>& names) {
    auto quoted = [](std::string_view name) { return "`" + std::string(name) + "`"; };
    if (names.empty()) return "there are no fields";
    if (names.size() == 1) return quoted(names[0]);
    if (names.size() == 2) return quoted(names[0]) + " or " + quoted(names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += quoted(names[i]);
    }
    return out;
}

void throw_failure(std::string message, const std::optional<Position>& position) {
    throw DecodeFailure{std::move(message), position};
}

void throw_syntax(const DecodeContext& ctx) {
    // Only a tree read from text with an error has broken nodes, and its decoding carries it.
    if (!ctx.syntax) throw DecodeFailure{"EOF while parsing a value", std::nullopt};
    // Reports the reader's own message and position, not the place of the node being decoded.
    throw DecodeFailure{ctx.syntax->message, ctx.syntax->position};
}

// For a null the context supplies the wording, so the same node can be described differently from
// one decoding to another. A number where text belongs reads "invalid type: integer `5`, expected
// a string".
void throw_invalid_type(const Node& node, std::string_view expected, const DecodeContext& ctx) {
    const std::string found = node.kind == Node::Kind::Null ? std::string(ctx.null_found) : describe_found(node);
    throw_failure("invalid type: " + found + ", expected " + std::string(expected),
                  report_position(node, ctx));
}

// For a number of the right type but outside the accepted range: 300 for an 8-bit field reads
// "invalid value: integer `300`, expected u8", with the type name from integer_type_name.
void throw_invalid_value_integer(const Node& node, std::string_view expected, const DecodeContext& ctx) {
    throw_failure("invalid value: " + describe_found(node) + ", expected " + std::string(expected),
                  report_position(node, ctx));
}

std::string_view integer_type_name(bool is_signed, int bits) {
    switch (bits) {
    case 8: return is_signed ? "i8" : "u8";
    case 16: return is_signed ? "i16" : "u16";
    case 32: return is_signed ? "i32" : "u32";
    // Widths other than 8, 16 and 32 are named as 64 bits.
    default: return is_signed ? "i64" : "u64";
    }
}

std::string Codec<std::string>::decode(const Node& node, const DecodeContext& ctx) {
    check_readable(node, ctx);
    // There is no conversion: a number or boolean is refused, not turned into text.
    if (node.kind != Node::Kind::String) throw_invalid_type(node, "a string", ctx);
    return node.text;
}

bool Codec<bool>::decode(const Node& node, const DecodeContext& ctx) {
    check_readable(node, ctx);
    // Only a JSON true or false passes; 0, 1 and "true" are type errors.
    if (node.kind != Node::Kind::Boolean) throw_invalid_type(node, "a boolean", ctx);
    return node.boolean;
}

double Codec<double>::decode(const Node& node, const DecodeContext& ctx) {
    check_readable(node, ctx);
    switch (node.kind) {
    case Node::Kind::Float: return node.floating;
    // Whole numbers are accepted where a float is expected, but beyond 2^53 a double cannot hold
    // each one: 9007199254740993 becomes 9007199254740992.
    case Node::Kind::Integer: return double(node.integer);
    case Node::Kind::Unsigned: return double(node.unsigned_);
    // Always throws, so no return is needed after the switch.
    default: throw_invalid_type(node, "f64", ctx);
    }
}

std::string unknown_field_message(std::string_view key, const std::vector<std::string_view>& keys) {
    return "unknown field `" + std::string(key) + "`, expected " + name_list(keys);
}

std::string missing_field_message(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string duplicate_field_message(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

std::string unknown_variant_message(std::string_view tag, const std::vector<std::string_view>& tags) {
    return "unknown variant `" + std::string(tag) + "`, expected " + name_list(tags);
}

namespace detail {

std::string invalid_length_message(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

// Only a count of 1 takes the singular; 0 reads "with 0 elements".
std::string struct_with_elements(std::string_view name, std::size_t count) {
    return "struct " + std::string(name) + " with " + std::to_string(count) + (count == 1 ? " element" : " elements");
}

std::string elements_in_sequence(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " element in sequence" : " elements in sequence");
}

}  // namespace detail

std::string variant_with_elements(std::string_view variant_name, std::size_t count) {
    return "struct variant " + std::string(variant_name) + " with " + std::to_string(count) +
           (count == 1 ? " element" : " elements");
}

// A failure without a position gives the bare message, with no suffix.
std::string failure_text(const DecodeFailure& failure) {
    if (failure.position) return failure.message + position_suffix(*failure.position);
    return failure.message;
}

std::string write_ordered(const OrderedJson& value) { return write(value); }

}  // namespace vornalith::json
