#pragma once
// Strict JSON text reader. It builds a `Node` tree that keeps what the record decoder needs and
// a generic value loses: keys in the order written (repeats included), the integer/float split,
// and where each value starts and ends in the text.
//
// Rules: valid UTF-8 only (lone surrogate escapes refused), nesting deeper than 128 levels fails
// with "recursion limit exceeded" (128 levels are read), numbers beyond the double range fail with "number out of
// range", white space may surround the value and anything else after it fails with "trailing
// characters". Messages end with " at line L column C".
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "json/value.hpp"

namespace vornalith::json {

// Line and column as the reader counts them: lines from 1, columns are the byte count of the
// line up to and including the character the reader stopped at (0 before the first one).
struct Position {
    std::size_t line = 1;
    std::size_t column = 0;
    bool operator==(const Position&) const = default;
};

std::string position_suffix(const Position& position);  // " at line L column C"

struct Member;

struct Node {
    enum class Kind { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;    // Kind::Integer: a negative integer (or any that fits i64 from a value)
    std::uint64_t unsigned_ = 0;  // Kind::Unsigned: a non-negative integer
    double floating = 0.0;
    std::string text;
    std::vector<Node> items;
    std::vector<Member> members;  // in text order (repeats kept) or, from a value, byte order

    // Only for nodes read from text: the first and the last character of the value.
    std::optional<Position> start;
    std::optional<Position> end;

    // Only in a tree that `read_tree` gave back with a syntax error: the reader stopped inside
    // this value. A broken container holds the items or members read before the error (its last
    // one may be broken too); a broken scalar holds nothing. Every ancestor of a broken node is
    // broken, so a node that is not broken is whole.
    bool broken = false;

    bool is_integer() const { return kind == Kind::Integer || kind == Kind::Unsigned; }
};

struct Member {
    std::string key;
    std::optional<Position> key_end;  // the closing quote of the key, from text only
    Node value;
};

// A syntax error of the text: the reader's message and where it stopped.
struct SyntaxError {
    std::string message;
    Position position;
};

// What the reader made of a text: the value as far as it could be read and, when the text is
// not one well-formed value, the first syntax error. When the error lies inside the value the
// root is broken (see Node::broken); when the value is whole the error is what follows it
// ("trailing characters"). The record decoder walks such a tree in text order, so a fault of
// the record met before the syntax error is the one reported, as a reader that decodes while it
// reads would report it.
struct TextTree {
    Node root;
    std::optional<SyntaxError> error;
};
TextTree read_tree(std::string_view text);

// Reads one JSON value from text. Errors carry the position suffix.
Result<Node> read_node(std::string_view text);

// The tree of a parsed value: keys in byte order, no positions.
Node node_from_value(const Json& value);

// The generic value of a tree; of repeated keys the last one wins.
Json node_to_value(const Node& node);

// The value of `key` in an object node as its generic value holds it (of repeated keys the last
// one), or none when the node is no object or lacks the key.
const Node* find_member(const Node& object, std::string_view key);

// Reads text into a generic value with the strict rules above.
Result<Json> parse_json(std::string_view text);

}  // namespace vornalith::json
