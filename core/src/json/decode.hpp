#pragma once
// The record decoder and encoder. Every typed record declares one field table and gets, from
// it, decoding from JSON text and from parsed values, the positional form, the exact messages
// and encoding in declared order. A new record is a table, not new decoding code:
//
//   struct Point { std::int64_t x; std::optional<std::string> label; bool shown; };
//   template <> struct vornalith::json::Record<Point> {
//       static constexpr std::string_view name = "Point";
//       static auto fields() {
//           return std::make_tuple(required("x", &Point::x),
//                                  optional("label", &Point::label),
//                                  defaulted("shown", &Point::shown, true));
//       }
//   };
//   Result<Point> p = json::decode_text<Point>(R"({"x": 1})");
//   std::string text = json::encode_text(*p);   // {"x":1,"label":null,"shown":true}
//
// Tagged unions (an object whose "type" key names the variant) are std::variant of records,
// declared with `Union<V>` (see below). Fields of type Json take any value as it is.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/result.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"

namespace vornalith::json {

// ---------------------------------------------------------------------------------------------
// Failures and message helpers (shared by every codec)

// Thrown inside a decoding and turned into an error text at the entry points below.
struct DecodeFailure {
    std::string message;
    std::optional<Position> position;
};

// Where errors of a value are reported. Inside a tagged union every error is reported where
// the union's object ended, because the whole object is read before its variant is decoded.
struct DecodeContext {
    std::optional<Position> fixed;
    bool positions = true;  // false when decoding a parsed value
    // How a found null is described ("null" unless the record being decoded says otherwise), and
    // the type name an integer field's messages use in place of its width's ("usize").
    std::string_view null_found = "null";
    std::string_view integer_name{};
    // The syntax error of the text when the tree is broken (see read_tree): thrown, with its own
    // position, when the decoding reaches the place where the reader stopped.
    const SyntaxError* syntax = nullptr;

    std::optional<Position> at(const std::optional<Position>& own) const { return fixed ? fixed : own; }
};

// "null", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"a\"", "sequence", "map".
std::string describe_found(const Node& node);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string name_list(const std::vector<std::string_view>& names);

[[noreturn]] void throw_failure(std::string message, const std::optional<Position>& position);
// The text's syntax error, where decoding reached the point where the reader stopped.
[[noreturn]] void throw_syntax(const DecodeContext& ctx);
// Every codec starts here: a scalar the reader stopped inside cannot be judged at all, so the
// syntax error stands for it. A broken array or object is still known to be one (a decoder
// expecting something else refuses it at once) and its codec meets the error where it lies.
inline void check_readable(const Node& node, const DecodeContext& ctx) {
    if (node.broken && node.kind != Node::Kind::Array && node.kind != Node::Kind::Object) throw_syntax(ctx);
}
// For a decoder that needs the whole value before it can judge any of it.
inline void check_whole(const Node& node, const DecodeContext& ctx) {
    if (node.broken) throw_syntax(ctx);
}
// "invalid type: {found}, expected {expected}", at the value's start for arrays and objects and
// at its end for scalars, where a reading of the text would have noticed it.
[[noreturn]] void throw_invalid_type(const Node& node, std::string_view expected, const DecodeContext& ctx);
[[noreturn]] void throw_invalid_value_integer(const Node& node, std::string_view expected, const DecodeContext& ctx);

// ---------------------------------------------------------------------------------------------
// Codecs of field types

template <class T, class Enable = void>
struct Codec;  // decode(const Node&, const DecodeContext&) -> T; encode(const T&) -> OrderedJson

template <class T>
struct Record;  // specialised for each record, see below

template <>
struct Codec<std::string> {
    static std::string decode(const Node& node, const DecodeContext& ctx);
    static OrderedJson encode(const std::string& value) { return value; }
};

template <>
struct Codec<bool> {
    static bool decode(const Node& node, const DecodeContext& ctx);
    static OrderedJson encode(bool value) { return value; }
};

template <>
struct Codec<double> {
    static double decode(const Node& node, const DecodeContext& ctx);
    static OrderedJson encode(double value) { return value; }  // the writer turns non-finite into null
};

std::string_view integer_type_name(bool is_signed, int bits);

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static T decode(const Node& node, const DecodeContext& ctx) {
        check_readable(node, ctx);
        auto expected = [&ctx]() {
            return ctx.integer_name.empty() ? integer_type_name(std::is_signed_v<T>, int(sizeof(T) * 8))
                                            : ctx.integer_name;
        };
        if (node.kind == Node::Kind::Unsigned) {
            if (node.unsigned_ > std::uint64_t(std::numeric_limits<T>::max()))
                throw_invalid_value_integer(node, expected(), ctx);
            return T(node.unsigned_);
        }
        if (node.kind == Node::Kind::Integer) {
            if constexpr (std::is_unsigned_v<T>) {
                throw_invalid_value_integer(node, expected(), ctx);
            } else {
                if (node.integer < std::int64_t(std::numeric_limits<T>::min()))
                    throw_invalid_value_integer(node, expected(), ctx);
                return T(node.integer);
            }
        }
        throw_invalid_type(node, expected(), ctx);
    }
    static OrderedJson encode(T value) { return value; }
};

template <>
struct Codec<Json> {
    static Json decode(const Node& node, const DecodeContext& ctx) {
        check_whole(node, ctx);
        return node_to_value(node);
    }
    static OrderedJson encode(const Json& value) { return OrderedJson(value); }
};

template <class T>
struct Codec<std::optional<T>> {
    static std::optional<T> decode(const Node& node, const DecodeContext& ctx) {
        check_readable(node, ctx);
        if (node.kind == Node::Kind::Null) return std::nullopt;
        return Codec<T>::decode(node, ctx);
    }
    static OrderedJson encode(const std::optional<T>& value) {
        if (!value) return nullptr;
        return Codec<T>::encode(*value);
    }
};

// How many entries a list decoder reserves ahead at most: a record may name its own limit
// (`static constexpr std::size_t reserve_limit`), others get about 1 MiB worth.
template <class T, class = void>
struct ReserveLimit {
    static constexpr std::size_t value = std::max<std::size_t>(1, (std::size_t(1) << 20) / sizeof(T));
};
template <class T>
struct ReserveLimit<T, std::void_t<decltype(Record<T>::reserve_limit)>> {
    static constexpr std::size_t value = Record<T>::reserve_limit;
};
template <class T>
constexpr std::size_t reserve_limit() { return ReserveLimit<T>::value; }

template <class T>
struct Codec<std::vector<T>> {
    static std::vector<T> decode(const Node& node, const DecodeContext& ctx) {
        check_readable(node, ctx);
        if (node.kind != Node::Kind::Array) throw_invalid_type(node, "a sequence", ctx);
        std::vector<T> out;
        // Room for what the array claims, but never more than about 1 MiB ahead.
        out.reserve(std::min(node.items.size(), reserve_limit<T>()));
        for (const auto& item : node.items) out.push_back(Codec<T>::decode(item, ctx));
        if (node.broken) throw_syntax(ctx);
        return out;
    }
    static OrderedJson encode(const std::vector<T>& values) {
        OrderedJson array = OrderedJson::array();
        for (const auto& value : values) array.push_back(Codec<T>::encode(value));
        return array;
    }
};

// ---------------------------------------------------------------------------------------------
// Records

enum class Presence { Required, Optional, Defaulted };

template <class T, class M>
struct Field {
    std::string_view key;
    M T::*member;
    Presence presence;
    M fallback{};  // the default of a Defaulted field
    std::string_view type_name{};  // see named()

    // The field's integer type as its messages name it, where the width's name ("u64") is not
    // the one the record promises ("usize").
    Field named(std::string_view type) const {
        Field out = *this;
        out.type_name = type;
        return out;
    }
};

template <class T, class M>
Field<T, M> required(std::string_view key, M T::*member) { return {key, member, Presence::Required, M{}}; }

// Absent or null decodes as none; the member is a std::optional.
template <class T, class M>
Field<T, M> optional(std::string_view key, M T::*member) { return {key, member, Presence::Optional, M{}}; }

// Absent takes the default; null is still refused (it is not a value of the field's type).
template <class T, class M, class D>
Field<T, M> defaulted(std::string_view key, M T::*member, D fallback) {
    static_assert(std::is_copy_assignable_v<M>, "a defaulted field's default is copied into every record");
    return {key, member, Presence::Defaulted, M(std::move(fallback))};
}

// Specialise for each record: `name`, `fields()`, and optionally `ignore_unknown = true` for a
// record that skips keys it does not declare.
template <class T>
struct Record;

template <class T, class = void>
struct IgnoresUnknown : std::false_type {};
template <class T>
struct IgnoresUnknown<T, std::void_t<decltype(Record<T>::ignore_unknown)>>
    : std::bool_constant<Record<T>::ignore_unknown> {};

// A record may declare `null_found` to describe a found null otherwise in its messages.
template <class T, class = void>
struct RecordNullFound {
    static constexpr std::string_view value{};
};
template <class T>
struct RecordNullFound<T, std::void_t<decltype(Record<T>::null_found)>> {
    static constexpr std::string_view value = Record<T>::null_found;
};

template <class T, class = void>
struct IsRecord : std::false_type {};
template <class T>
struct IsRecord<T, std::void_t<decltype(Record<T>::name)>> : std::true_type {};

template <class T>
std::vector<std::string_view> record_keys() {
    std::vector<std::string_view> keys;
    std::apply([&](const auto&... field) { (keys.push_back(field.key), ...); }, Record<T>::fields());
    return keys;
}

// The index of `key` among the record's fields, or the unknown-field failure.
template <class T>
std::optional<std::size_t> record_field_index(std::string_view key) {
    std::size_t index = 0;
    std::optional<std::size_t> found;
    std::apply([&](const auto&... field) { ((field.key == key ? (void)(found = index) : (void)0, ++index), ...); },
               Record<T>::fields());
    return found;
}

std::string unknown_field_message(std::string_view key, const std::vector<std::string_view>& keys);
std::string missing_field_message(std::string_view key);
std::string duplicate_field_message(std::string_view key);
std::string unknown_variant_message(std::string_view tag, const std::vector<std::string_view>& tags);

namespace detail {

template <class T, class F>
void decode_field(T& out, const F& field, const Node& value, const DecodeContext& ctx) {
    using M = std::remove_reference_t<decltype(out.*(field.member))>;
    DecodeContext inner = ctx;
    inner.integer_name = field.type_name;
    out.*(field.member) = Codec<M>::decode(value, inner);
}

// A Defaulted field's default into the record (a move-only field, a secret, is never Defaulted).
template <class T, class F>
void fill_default(T& out, const F& field) {
    if constexpr (std::is_copy_assignable_v<std::remove_reference_t<decltype(out.*(field.member))>>)
        out.*(field.member) = field.fallback;
}

template <class T, class F>
void fill_absent(T& out, const F& field, const std::optional<Position>& where) {
    switch (field.presence) {
    case Presence::Required: throw_failure(missing_field_message(field.key), where);
    case Presence::Optional: out.*(field.member) = {}; break;
    case Presence::Defaulted: fill_default(out, field); break;
    }
}

// Calls fn(field) for the field at `index` of the table.
template <class Tuple, class Fn>
void visit_field(const Tuple& fields, std::size_t index, Fn&& fn) {
    std::size_t i = 0;
    std::apply([&](const auto&... field) { ((i++ == index ? fn(field) : void()), ...); }, fields);
}

template <class T>
T decode_record_object(const Node& node, const DecodeContext& ctx, const std::optional<Position>& end) {
    const auto fields = Record<T>::fields();
    constexpr std::size_t count = std::tuple_size_v<std::remove_const_t<decltype(fields)>>;
    T out{};
    bool seen[count > 0 ? count : 1] = {};
    for (const auto& member : node.members) {
        auto index = record_field_index<T>(member.key);
        if (!index) {
            if constexpr (IgnoresUnknown<T>::value) continue;
            throw_failure(unknown_field_message(member.key, record_keys<T>()), ctx.at(member.key_end));
        }
        if (seen[*index]) throw_failure(duplicate_field_message(member.key), ctx.at(member.key_end));
        seen[*index] = true;
        visit_field(fields, *index, [&](const auto& field) { decode_field(out, field, member.value, ctx); });
    }
    if (node.broken) throw_syntax(ctx);  // the reader stopped before the object ended
    for (std::size_t i = 0; i < count; ++i) {
        if (!seen[i]) visit_field(fields, i, [&](const auto& field) { fill_absent(out, field, ctx.at(end)); });
    }
    return out;
}

std::string invalid_length_message(std::size_t length, std::string_view expected);
std::string struct_with_elements(std::string_view name, std::size_t count);
std::string elements_in_sequence(std::size_t count);

// How a positional form names its lengths: a record's own ("struct Rule with 8 elements", then
// "fewer elements in array" or, from text, "trailing characters"), or a union variant's ("struct
// variant Action::Delay with 1 element", then "1 element in sequence").
struct PositionalNames {
    std::string too_short;
    bool variant = false;
};

// The fields in declared order from the array's items, each decoded as it comes; running out
// of items before a field without default fails, and so do items beyond the last field, once
// the fields before them were decoded.
template <class T>
T decode_record_array(const Node& node, const DecodeContext& ctx, const PositionalNames& names) {
    const auto fields = Record<T>::fields();
    constexpr std::size_t count = std::tuple_size_v<std::remove_const_t<decltype(fields)>>;
    T out{};
    std::size_t index = 0;
    std::apply(
        [&](const auto&... field) {
            auto one = [&](const auto& f) {
                if (index < node.items.size()) {
                    decode_field(out, f, node.items[index], ctx);
                } else if (node.broken) {
                    throw_syntax(ctx);  // the reader stopped before the array ended
                } else if (f.presence == Presence::Defaulted) {
                    fill_default(out, f);
                } else {
                    throw_failure(invalid_length_message(index, names.too_short), ctx.at(node.end));
                }
                ++index;
            };
            (one(field), ...);
            (void)one;  // a record without fields
        },
        fields);
    if (node.items.size() > count) {
        if (names.variant)
            throw_failure(invalid_length_message(node.items.size(), elements_in_sequence(count)), ctx.at(node.end));
        // From text the reader meets the first extra item where the array should have ended.
        if (ctx.positions && !ctx.fixed && node.items[count].start)
            throw_failure("trailing characters", node.items[count].start);
        throw_failure(invalid_length_message(node.items.size(), "fewer elements in array"), ctx.at(node.end));
    }
    if (node.broken) throw_syntax(ctx);
    return out;
}

template <class T>
T decode_record_array(const Node& node, const DecodeContext& ctx) {
    constexpr std::size_t count = std::tuple_size_v<decltype(Record<T>::fields())>;
    return decode_record_array<T>(node, ctx, PositionalNames{struct_with_elements(Record<T>::name, count)});
}

}  // namespace detail

template <class T>
struct Codec<T, std::enable_if_t<IsRecord<T>::value>> {
    static T decode(const Node& node, const DecodeContext& outer) {
        DecodeContext ctx = outer;
        if constexpr (!RecordNullFound<T>::value.empty()) ctx.null_found = RecordNullFound<T>::value;
        check_readable(node, ctx);
        if (node.kind == Node::Kind::Object) return detail::decode_record_object<T>(node, ctx, node.end);
        if (node.kind == Node::Kind::Array) return detail::decode_record_array<T>(node, ctx);
        throw_invalid_type(node, "struct " + std::string(Record<T>::name), ctx);
    }
    static OrderedJson encode(const T& value) {
        OrderedJson object = OrderedJson::object();
        std::apply(
            [&](const auto&... field) {
                ((object[std::string(field.key)] =
                      Codec<std::remove_cvref_t<decltype(value.*(field.member))>>::encode(value.*(field.member))),
                 ...);
            },
            Record<T>::fields());
        return object;
    }
};

// ---------------------------------------------------------------------------------------------
// Internally tagged unions: a std::variant whose alternatives are records (variant fields) or
// records with no fields (which ignore any further keys). Declare
//
//   template <> struct vornalith::json::Union<Condition> {
//       static constexpr std::string_view name = "Condition";
//       static constexpr std::array<std::string_view, 3> tags = {"min_value", "reward", "live"};
//   };
//
// with the tags in the order of the variant's alternatives; each alternative's Record `name`
// is its variant name as messages give it ("Condition::MinValue").

template <class V>
struct Union;

template <class V, class = void>
struct IsUnion : std::false_type {};
template <class V>
struct IsUnion<V, std::void_t<decltype(Union<V>::tags)>> : std::true_type {};

std::string variant_with_elements(std::string_view variant_name, std::size_t count);

namespace detail {

template <class V, std::size_t I = 0>
V decode_alternative(std::size_t index, const Node& fields_node, const DecodeContext& ctx, bool positional) {
    if constexpr (I < std::variant_size_v<V>) {
        if (index != I) return decode_alternative<V, I + 1>(index, fields_node, ctx, positional);
        using A = std::variant_alternative_t<I, V>;
        constexpr std::size_t count = std::tuple_size_v<decltype(Record<A>::fields())>;
        if (positional) {
            // fields_node holds the elements after the tag, decoded in order like a record's.
            PositionalNames names{variant_with_elements(Record<A>::name, count), true};
            return V(std::in_place_index<I>, decode_record_array<A>(fields_node, ctx, names));
        }
        if constexpr (count == 0) return V(std::in_place_index<I>);
        else return V(std::in_place_index<I>, decode_record_object<A>(fields_node, ctx, ctx.fixed));
    } else {
        throw_failure("unknown variant", std::nullopt);
    }
}

}  // namespace detail

template <class V>
std::vector<std::string_view> union_tags() {
    return std::vector<std::string_view>(Union<V>::tags.begin(), Union<V>::tags.end());
}

// The index of a tag among the union's variants, or the unknown-variant message.
template <class V>
Result<std::size_t> union_tag_id(std::string_view tag) {
    const auto& tags = Union<V>::tags;
    for (std::size_t i = 0; i < tags.size(); ++i)
        if (tags[i] == tag) return i;
    return fail(unknown_variant_message(tag, union_tags<V>()));
}

template <class V>
struct Codec<V, std::enable_if_t<IsUnion<V>::value>> {
    // An alternative added without its tag would decode as nothing and encode past the list.
    static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(Union<V>::tags)>> == std::variant_size_v<V>,
                  "a union declares one tag per alternative");
    static V decode(const Node& node, const DecodeContext& outer) {
        // The whole object is read before the variant is decoded, so every error inside it is
        // reported where the object ended.
        DecodeContext ctx = outer;
        check_whole(node, ctx);  // the whole object is read before anything in it is judged
        if (!ctx.fixed && ctx.positions) ctx.fixed = node.end;
        auto tag_index = [&](const Node& tag) -> std::size_t {
            if (tag.kind != Node::Kind::String) throw_invalid_type(tag, "variant identifier", ctx);
            auto index = union_tag_id<V>(tag.text);
            if (!index) throw_failure(index.error(), ctx.at(tag.end));
            return *index;
        };
        if (node.kind == Node::Kind::Object) {
            const Node* tag = nullptr;
            Node rest;
            rest.kind = Node::Kind::Object;
            rest.end = node.end;
            for (const auto& member : node.members) {
                if (member.key == "type") {
                    if (tag) throw_failure(duplicate_field_message("type"), ctx.at(member.key_end));
                    tag = &member.value;
                } else {
                    rest.members.push_back(member);
                }
            }
            if (!tag) throw_failure(missing_field_message("type"), ctx.at(node.end));
            return detail::decode_alternative<V>(tag_index(*tag), rest, ctx, false);
        }
        if (node.kind == Node::Kind::Array) {
            if (node.items.empty()) throw_failure(missing_field_message("type"), ctx.at(node.end));
            std::size_t index = tag_index(node.items.front());
            Node rest;
            rest.kind = Node::Kind::Array;
            rest.end = node.end;
            rest.items.assign(node.items.begin() + 1, node.items.end());
            return detail::decode_alternative<V>(index, rest, ctx, true);
        }
        throw_invalid_type(node, "internally tagged enum " + std::string(Union<V>::name), ctx);
    }
    static OrderedJson encode(const V& value) {
        return std::visit(
            [&](const auto& alternative) {
                using A = std::remove_cvref_t<decltype(alternative)>;
                OrderedJson object = OrderedJson::object();
                object["type"] = std::string(Union<V>::tags[value.index()]);
                OrderedJson fields = Codec<A>::encode(alternative);
                for (auto it = fields.begin(); it != fields.end(); ++it) object[it.key()] = it.value();
                return object;
            },
            value);
    }
};

// ---------------------------------------------------------------------------------------------
// Entry points

std::string failure_text(const DecodeFailure& failure);

// Decodes a value of T from JSON text: the whole text must be one value; errors end with the
// position where reading stopped.
// Faults are reported in the order of the text: a fault of the record met before a syntax error
// wins over it, and "trailing characters" comes only after the value decoded.
template <class T>
Result<T> decode_text(std::string_view text) {
    TextTree tree = read_tree(text);
    DecodeContext ctx;
    if (tree.error) ctx.syntax = &*tree.error;
    try {
        T value = Codec<T>::decode(tree.root, ctx);
        if (tree.error) return fail(tree.error->message + position_suffix(tree.error->position));
        return value;
    } catch (const DecodeFailure& failure) {
        return fail(failure_text(failure));
    }
}

// Decodes a value of T from a tree (from `read_node` or `node_from_value`).
template <class T>
Result<T> decode_node(const Node& node, bool from_text) {
    try {
        return Codec<T>::decode(node, DecodeContext{std::nullopt, from_text});
    } catch (const DecodeFailure& failure) {
        return fail(failure_text(failure));
    }
}

// Decodes a value of T from a parsed value: keys in byte order, no positions in messages.
template <class T>
Result<T> decode_value(const Json& value) {
    return decode_node<T>(node_from_value(value), false);
}

// The record as a generic value (keys sorted when written).
template <class T>
Json encode_value(const T& value) {
    return Json(Codec<T>::encode(value));
}

// The record written straight to compact text, keys in declared order.
std::string write_ordered(const OrderedJson& value);
template <class T>
std::string encode_text(const T& value) {
    return write_ordered(Codec<T>::encode(value));
}

}  // namespace vornalith::json
