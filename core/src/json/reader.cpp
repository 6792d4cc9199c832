/*
 * Turns JSON text into a tree of Nodes, and converts between such trees and Json values. read_tree
 * runs a TextReader, whose recursive read functions share one cursor and fill the nodes in place;
 * a syntax error leaves them as an exception and is stored beside the partial tree. A node is
 * marked broken before it is read and cleared only once it is whole, so a decoder can judge what
 * came before the error. read_node accepts only whole trees, and parse_json builds its Json from
 * one. Trees made from a Json value carry no positions.
 */
#include "json/reader.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <type_traits>
#include <utility>

namespace vornalith::json {

std::string position_suffix(const Position& position) {
    return " at line " + std::to_string(position.line) + " column " + std::to_string(position.column);
}

namespace {

// Containers may nest 128 deep; the 129th level is refused.
constexpr int kMaxDepth = 128;

// One pass over one text: the cursor is not reset, and the text is only viewed, so it must outlive
// the reader. Failures are thrown as SyntaxError, so no read function returns a status and each
// caller may assume that the part before it was read whole.
class TextReader {
public:
    explicit TextReader(std::string_view text) : text_(text) {}

    // Reads the document into `root`. On a syntax error `root` keeps what was read before it,
    // with every value the reader was inside marked broken.
    void read_document(Node& root) {
        // The depth is a remaining budget that shrinks by one per container level and is refused
        // at 0.
        read_value(root, kMaxDepth);
        skip_white_space();
        // By now the root is whole and no longer broken, so this error leaves a tree that can be
        // fully decoded. That is how a fault of the record can be reported ahead of it.
        if (index_ < text_.size()) fail_at_current("trailing characters");
    }

private:
    std::string_view text_;
    // Counted in bytes, as are the columns derived from it: a two-byte character advances the
    // column by 2.
    std::size_t index_ = 0;
    std::size_t line_ = 1;
    // Index of the first byte of the current line. The byte at this index has column 1.
    std::size_t line_start_ = 0;

    // The position of the byte at `index` (which must be on the current line).
    Position position_of(std::size_t index) const { return {line_, index + 1 - line_start_}; }
    // The position of the last byte consumed so far.
    Position last_position() const {
        if (index_ == 0) return {1, 0};
        if (index_ - 1 < line_start_) return {line_ - 1, 0};  // just consumed a line feed
        return position_of(index_ - 1);
    }

    [[noreturn]] void fail_at(std::string message, Position position) {
        throw SyntaxError{std::move(message), position};
    }
    // Errors about the character at the cursor report it as consumed, as a streaming reader would.
    [[noreturn]] void fail_at_current(std::string message) {
        // The cursor has not moved past the offending byte: in "[1 x" it stands at index 3,
        // reported as column 4. At the end of the text there is no such byte and the last one
        // consumed is named instead.
        if (index_ < text_.size()) fail_at(std::move(message), position_of(index_));
        fail_at(std::move(message), last_position());
    }
    [[noreturn]] void fail_eof(const char* message) { fail_at(message, last_position()); }

    bool at_end() const { return index_ >= text_.size(); }
    char peek() const { return text_[index_]; }
    // The one place that counts lines. Code that moves index_ directly must never step over a line
    // feed, or every later position would be wrong. The cursor must not be at the end.
    void bump() {
        if (text_[index_] == '\n') {
            ++line_;
            line_start_ = index_ + 1;
        }
        ++index_;
    }

    void skip_white_space() {
        while (!at_end()) {
            char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') bump();
            else break;
        }
    }

    // Reads one value into `node`, which stays broken unless the value is read whole.
    void read_value(Node& node, int depth) {
        // Set before anything can throw, so that a failure at any depth leaves this node and the
        // containers around it marked.
        node.broken = true;
        skip_white_space();
        if (at_end()) fail_eof("EOF while parsing a value");
        node.start = position_of(index_);
        char c = peek();
        // A scalar gets its kind only after it was read, while read_array and read_object set
        // theirs first. check_readable relies on this: a broken node of kind Array or Object is
        // known to be one, and any other broken node cannot be judged.
        switch (c) {
        case 'n': read_literal("null"); node.kind = Node::Kind::Null; break;
        case 't': read_literal("true"); node.kind = Node::Kind::Boolean; node.boolean = true; break;
        case 'f': read_literal("false"); node.kind = Node::Kind::Boolean; node.boolean = false; break;
        case '"':
            node.text = read_string();
            node.kind = Node::Kind::String;
            break;
        case '[': read_array(node, depth); break;
        case '{': read_object(node, depth); break;
        default:
            if (c == '-' || (c >= '0' && c <= '9')) {
                read_number(node);
                break;
            }
            fail_at_current("expected value");
        }
        // The end is the last byte of the value, not the one after it: in "[12]" the number starts
        // at column 2 and ends at column 3.
        node.end = last_position();
        node.broken = false;
    }

    // Does not look at what follows the word. For "nullx" the null is read whole and the x is then
    // refused by the caller, as trailing characters or as a missing comma or bracket.
    void read_literal(std::string_view word) {
        for (char expected : word) {
            if (at_end()) fail_eof("EOF while parsing a value");
            if (peek() != expected) fail_at_current("expected ident");
            bump();
        }
    }

    void read_array(Node& node, int depth) {
        node.kind = Node::Kind::Array;
        // The outermost container gets 128 and the 129th gets 0. The kind is already set here, so
        // even the refused level is known to be an array.
        if (depth == 0) fail_at_current("recursion limit exceeded");
        bump();  // [
        skip_white_space();
        if (at_end()) fail_eof("EOF while parsing a list");
        if (peek() == ']') {
            bump();
            return;
        }
        for (;;) {
            // The item joins the list before it is read, so a failure inside it leaves it as the
            // broken last item. The reference stays valid during the call because nested reads
            // grow only the item's own lists.
            node.items.emplace_back();
            read_value(node.items.back(), depth - 1);
            skip_white_space();
            if (at_end()) fail_eof("EOF while parsing a list");
            char c = peek();
            if (c == ']') {
                bump();
                return;
            }
            if (c != ',') fail_at_current("expected `,` or `]`");
            bump();
            skip_white_space();
            if (at_end()) fail_eof("EOF while parsing a value");
            // Without this check read_value would meet the bracket and report the vaguer "expected
            // value".
            if (peek() == ']') fail_at_current("trailing comma");
        }
    }

    // Members are kept in text order and repeated keys are all kept. What a repeat means is left
    // to the user of the tree: record decoding refuses it, while to_value and find_member take the
    // last one.
    void read_object(Node& node, int depth) {
        node.kind = Node::Kind::Object;
        if (depth == 0) fail_at_current("recursion limit exceeded");
        bump();  // {
        skip_white_space();
        if (at_end()) fail_eof("EOF while parsing an object");
        if (peek() == '}') {
            bump();
            return;
        }
        for (;;) {
            skip_white_space();
            if (at_end()) fail_eof("EOF while parsing an object");
            if (peek() != '"') fail_at_current("key must be a string");
            std::string key = read_string();
            // The member exists from its key on: a decoder judges the key before its value.
            node.members.push_back(Member{std::move(key), last_position(), Node{}});
            Node& value = node.members.back().value;
            // The text may fail at the colon, before read_value gets to set the flag. Without this
            // line a value that was never read would pass for a whole one.
            value.broken = true;
            skip_white_space();
            if (at_end()) fail_eof("EOF while parsing an object");
            if (peek() != ':') fail_at_current("expected `:`");
            bump();
            read_value(value, depth - 1);
            skip_white_space();
            if (at_end()) fail_eof("EOF while parsing an object");
            char c = peek();
            if (c == '}') {
                bump();
                return;
            }
            if (c != ',') fail_at_current("expected `,` or `}`");
            bump();
            skip_white_space();
            if (at_end()) fail_eof("EOF while parsing a value");
            if (peek() == '}') fail_at_current("trailing comma");
        }
    }

    // Reads exactly four hex digits of either case, most significant first: "00e9" gives 0xE9. The
    // result is at most 0xFFFF and may be half of a surrogate pair, which the caller sorts out.
    unsigned read_hex4() {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_end()) fail_eof("EOF while parsing a string");
            char c = peek();
            unsigned digit;
            if (c >= '0' && c <= '9') digit = unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
            else fail_at_current("invalid escape");
            bump();
            value = value * 16 + digit;
        }
        return value;
    }

    // Appends one code point in one to four bytes: 0xE9 becomes C3 A9. It checks nothing itself;
    // read_string has refused lone surrogates, and a combined pair cannot exceed 0x10FFFF.
    static void append_utf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    // Copies one UTF-8 encoded character, refusing malformed, overlong and surrogate forms.
    void copy_utf8(std::string& out) {
        auto lead = static_cast<unsigned char>(peek());
        int length;
        unsigned minimum;
        // C0 and C1 could only begin overlong forms, and F5 upwards would pass 0x10FFFF, so both
        // fall through to the error along with stray continuation bytes.
        if (lead >= 0xC2 && lead <= 0xDF) { length = 2; minimum = 0x80; }
        else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; minimum = 0x800; }
        else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; minimum = 0x10000; }
        else fail_at_current("invalid unicode code point");
        // Must come before the loop, which indexes the following bytes without a bounds check. The
        // cursor still stands on the lead byte, so each error here is reported at the start of the
        // character.
        if (index_ + std::size_t(length) > text_.size()) fail_at_current("invalid unicode code point");
        // Drops the length bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three
        // and 0x07 for four.
        unsigned code = lead & (0x7F >> length);
        for (int i = 1; i < length; ++i) {
            auto next = static_cast<unsigned char>(text_[index_ + std::size_t(i)]);
            if ((next & 0xC0) != 0x80) fail_at_current("invalid unicode code point");
            code = (code << 6) | (next & 0x3F);
        }
        // The lead byte alone does not settle these: E0 80 80 decodes to 0, below its minimum of
        // 0x800; ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            fail_at_current("invalid unicode code point");
        out.append(text_.substr(index_, std::size_t(length)));
        // Moving the cursor without bump() is allowed here because every byte of the character is
        // 0x80 or above, so none is a line feed.
        index_ += std::size_t(length);
    }

    // Expects the cursor on the opening quote and leaves it after the closing one, so
    // last_position() then names the closing quote. read_object stores that as the end of the key.
    std::string read_string() {
        bump();  // opening quote
        std::string out;
        for (;;) {
            if (at_end()) fail_eof("EOF while parsing a string");
            auto c = static_cast<unsigned char>(peek());
            if (c == '"') {
                bump();
                return out;
            }
            if (c < 0x20) fail_at_current("control character (\\u0000-\\u001F) found while parsing a string");
            if (c == '\\') {
                bump();
                if (at_end()) fail_eof("EOF while parsing a string");
                char e = peek();
                // The escape letter is consumed before it is judged, which is why the default case
                // reports last_position().
                bump();
                switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned code = read_hex4();
                    // A low surrogate is valid only as the second half of a pair. All four digits
                    // are consumed by now, so the error points at the last of them.
                    if (code >= 0xDC00 && code <= 0xDFFF) fail_at(("lone leading surrogate in hex escape"), last_position());
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        if (at_end()) fail_eof("EOF while parsing a string");
                        if (peek() != '\\') fail_at_current("unexpected end of hex escape");
                        bump();
                        if (at_end()) fail_eof("EOF while parsing a string");
                        if (peek() != 'u') fail_at_current("unexpected end of hex escape");
                        bump();
                        unsigned low = read_hex4();
                        if (low < 0xDC00 || low > 0xDFFF) fail_at("lone leading surrogate in hex escape", last_position());
                        // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) +
                        // 0x200 = 0x1F600.
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    append_utf8(out, code);
                    break;
                }
                default:
                    fail_at("invalid escape", last_position());
                }
                continue;
            }
            if (c < 0x80) {
                // A run of plain characters in one append (none of them is a line feed).
                std::size_t end = index_ + 1;
                while (end < text_.size()) {
                    auto next = static_cast<unsigned char>(text_[end]);
                    if (next == '"' || next == '\\' || next < 0x20 || next >= 0x80) break;
                    ++end;
                }
                out.append(text_.substr(index_, end - index_));
                index_ = end;
            } else {
                copy_utf8(out);
            }
        }
    }

    // Checks the JSON grammar by hand and converts afterwards, because strtod alone would also
    // take forms that JSON forbids, such as hexadecimal or "inf".
    void read_number(Node& node) {
        std::size_t begin = index_;
        bool negative = false;
        if (peek() == '-') {
            negative = true;
            bump();
            if (at_end()) fail_eof("EOF while parsing a value");
        }
        auto is_digit = [&] { return !at_end() && peek() >= '0' && peek() <= '9'; };
        if (!is_digit()) fail_at_current("invalid number");
        if (peek() == '0') {
            bump();
            // A leading zero must stand alone: "0" and "0.5" pass, "01" is refused at the 1.
            if (is_digit()) fail_at_current("invalid number");
        } else {
            while (is_digit()) bump();
        }
        // Decided by spelling, not by value: "1.0" and "1e2" become Float, which the integer
        // codecs refuse.
        bool integral = true;
        if (!at_end() && peek() == '.') {
            integral = false;
            bump();
            if (at_end()) fail_eof("EOF while parsing a value");
            if (!is_digit()) fail_at_current("invalid number");
            while (is_digit()) bump();
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            integral = false;
            bump();
            if (!at_end() && (peek() == '+' || peek() == '-')) bump();
            if (at_end()) fail_eof("EOF while parsing a value");
            if (!is_digit()) fail_at_current("invalid number");
            while (is_digit()) bump();
        }
        std::string_view digits = text_.substr(begin, index_ - begin);
        // An integer that does not fit 64 bits is not an error here. It drops through to the
        // conversion below, so 18446744073709551616 becomes a Float.
        if (integral) {
            if (negative) {
                std::int64_t value = 0;
                auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
                if (ec == std::errc() && ptr == digits.data() + digits.size()) {
                    // "-0" is the integer 0, which fits every integer field.
                    if (value == 0) {
                        node.kind = Node::Kind::Unsigned;
                        node.unsigned_ = 0;
                    } else {
                        node.kind = Node::Kind::Integer;
                        node.integer = value;
                    }
                    return;
                }
            } else {
                std::uint64_t value = 0;
                auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
                if (ec == std::errc() && ptr == digits.data() + digits.size()) {
                    node.kind = Node::Kind::Unsigned;
                    node.unsigned_ = value;
                    return;
                }
            }
        }
        // strtod gives the correctly rounded double; a value beyond the double range is refused
        // rather than turned into infinity, which would later be written as null.
        std::string copy(digits);
        // strtod sets errno on a range error but never clears it, so an older ERANGE would be
        // mistaken for one of this number.
        errno = 0;
        // strtod needs a terminated string, which a view into the text is not, hence the copy.
        double value = std::strtod(copy.c_str(), nullptr);
        // ERANGE can also mean a value too close to zero. The comparison with 1.0 lets that
        // through, so 1e-400 is accepted while 1e400 is refused.
        if (std::isinf(value) || (errno == ERANGE && std::fabs(value) > 1.0))
            fail_at("number out of range", last_position());
        node.kind = Node::Kind::Float;
        node.floating = value;
    }
};

}  // namespace

// Syntax errors never leave as exceptions. The reader writes straight into the tree's root, so
// what it had read survives the throw, and a caller must look at the error before treating the
// root as whole.
TextTree read_tree(std::string_view text) {
    TextTree tree;
    try {
        TextReader reader(text);
        reader.read_document(tree.root);
    } catch (const SyntaxError& error) {
        tree.error = error;
    }
    return tree;
}

Result<Node> read_node(std::string_view text) {
    TextTree tree = read_tree(text);
    if (tree.error) return fail(tree.error->message + position_suffix(tree.error->position));
    // The root is a member of a local, which a plain return would copy, so the move is spelled
    // out.
    return std::move(tree.root);
}

Node node_from_value(const Json& value) {
    Node node;
    switch (value.type()) {
    case Json::value_t::null: node.kind = Node::Kind::Null; break;
    case Json::value_t::boolean: node.kind = Node::Kind::Boolean; node.boolean = value.get<bool>(); break;
    case Json::value_t::number_integer: {
        auto v = value.get<std::int64_t>();
        // Non-negative numbers become Unsigned however the value stored them, as the reader does.
        // Integer therefore means negative, which is why the codecs of unsigned types refuse that
        // kind outright.
        if (v >= 0) {
            node.kind = Node::Kind::Unsigned;
            node.unsigned_ = std::uint64_t(v);
        } else {
            node.kind = Node::Kind::Integer;
            node.integer = v;
        }
        break;
    }
    case Json::value_t::number_unsigned: node.kind = Node::Kind::Unsigned; node.unsigned_ = value.get<std::uint64_t>(); break;
    case Json::value_t::number_float: node.kind = Node::Kind::Float; node.floating = value.get<double>(); break;
    case Json::value_t::string: node.kind = Node::Kind::String; node.text = value.get_ref<const std::string&>(); break;
    case Json::value_t::array:
        node.kind = Node::Kind::Array;
        node.items.reserve(value.size());
        for (const auto& item : value) node.items.push_back(node_from_value(item));
        break;
    case Json::value_t::object:
        node.kind = Node::Kind::Object;
        node.members.reserve(value.size());
        // The key has no position because there is no text behind it; errors about it are given
        // without one.
        for (const auto& [key, item] : value.items()) node.members.push_back(Member{key, std::nullopt, node_from_value(item)});
        break;
    default:  // binary and discarded values never come from our reader
        node.kind = Node::Kind::Null;
        break;
    }
    return node;
}

namespace {

// A part of a node taken as `N&&`: moved out of a tree given as an rvalue, else only read.
template <class N, class T>
decltype(auto) part_of(T& part) {
    // N is a plain type for an rvalue tree and a reference for an lvalue, so N&& tells the two
    // apart. The parts must pass through here because a loop variable is an lvalue even when its
    // tree is being given up.
    if constexpr (std::is_rvalue_reference_v<N&&>) return std::move(part);
    else return static_cast<const T&>(part);
}

// The value of `node`; a tree given as an rvalue gives up its strings to the value.
template <class N>
Json to_value(N&& node) {
    // The broken flag is not looked at, so a partial tree would be converted as if it were whole.
    // Callers rule that out first, as Codec<Json> does with check_whole.
    switch (node.kind) {
    case Node::Kind::Null: return nullptr;
    case Node::Kind::Boolean: return node.boolean;
    case Node::Kind::Integer: return node.integer;
    case Node::Kind::Unsigned: return node.unsigned_;
    case Node::Kind::Float: return node.floating;
    case Node::Kind::String: return std::forward<N>(node).text;
    case Node::Kind::Array: {
        Json array = Json::array();
        array.get_ref<Json::array_t&>().reserve(node.items.size());
        for (auto& item : node.items) array.push_back(to_value(part_of<N>(item)));
        return array;
    }
    case Node::Kind::Object: {
        Json object = Json::object();
        // A repeated key keeps its last value.
        for (auto& member : node.members) object[part_of<N>(member.key)] = to_value(part_of<N>(member.value));
        return object;
    }
    }
    return nullptr;
}

}  // namespace

// The tree is const here, so its strings are copied and it stays usable.
Json node_to_value(const Node& node) { return to_value(node); }

const Node* find_member(const Node& object, std::string_view key) {
    if (object.kind != Node::Kind::Object) return nullptr;
    // Searched from the back so that a repeated key yields its last value, in agreement with
    // to_value. The pointer leads into the object and lasts only while its members are left
    // unchanged.
    for (auto it = object.members.rbegin(); it != object.members.rend(); ++it)
        if (it->key == key) return &it->value;
    return nullptr;
}

Result<Json> parse_json(std::string_view text) {
    VORNALITH_TRY(Node node, read_node(text));
    // The tree is local and not needed again, so its strings are moved into the result.
    return to_value(std::move(node));
}

}  // namespace vornalith::json
