/*
 * Checks the JSON reader by exact error text and position, the writer by exact output, and the
 * shared name, UUID, colour and counting rules by accepted and refused inputs. Reader cases use
 * parse_json for values, and read_node or read_tree where number kinds or half-read input matter.
 * Key order and escapes are judged after write, so those cases exercise reader and writer
 * together. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/checks.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

namespace vornalith::json {

std::string parse_error(std::string_view text) {
    auto r = parse_json(text);
    return r ? "ok" : r.error();
}

TEST(JsonReader, RefusesMalformedTextWithPositions) {
    struct Case { std::string text; const char* message; };
    const Case cases[] = {
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"[1,2", "EOF while parsing a list at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 8"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\\qb\"", "invalid escape at line 1 column 4"},
        {"01", "invalid number at line 1 column 2"},
        {"1e999", "number out of range at line 1 column 5"},
        {"-1e400", "number out of range at line 1 column 6"},
        {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        // A high surrogate must be followed by a low one: any other escape is refused where it ends.
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\ud800\\ud800\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\udbff\\ue000\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"abcdef\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
        {"\"abc\xffxyz\"", "invalid unicode code point at line 1 column 5"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"[1]\n x", "trailing characters at line 2 column 2"},
        {"", "EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.message) << c.text;
}

TEST(JsonReader, NestingLimitIs128Levels) {
    // 128 levels are read; nesting deeper than that is refused.
    std::string ok(128, '['), deep(129, '['), objects;
    ok += std::string(128, ']');
    deep += std::string(129, ']');
    for (int i = 0; i < 128; ++i) objects += "{\"a\":";
    objects += "1" + std::string(128, '}');
    EXPECT_EQ(parse_error(ok), "ok");
    EXPECT_EQ(parse_error(objects), "ok");
    EXPECT_EQ(parse_error(deep), "recursion limit exceeded at line 1 column 129");
    // Arrays and objects share one depth count. Each `{"a":` is five characters, so after the
    // bracket and 127 objects (1 + 635) the 129th level opens at column 637.
    EXPECT_EQ(parse_error("[" + objects + "]"), "recursion limit exceeded at line 1 column 637");
    std::string very_deep(100000, '[');  // must fail cleanly, not overflow the stack
    EXPECT_NE(parse_error(very_deep), "ok");
}

TEST(JsonReader, IntegerFloatSplitAndKeyHandling) {
    auto node = read_node(R"([1, -1, 2.0, 1e3, 18446744073709551615, 18446744073709551616, -9223372036854775809, -0, -9223372036854775808])");
    ASSERT_TRUE(node);
    using K = Node::Kind;
    // 2^64 - 1 still fits Unsigned and -2^63 still fits Integer; one step past either becomes
    // Float, not an error. A fraction or exponent makes Float even for whole values, and -0 counts
    // as Unsigned.
    const K kinds[] = {K::Unsigned, K::Integer, K::Float, K::Float, K::Unsigned, K::Float, K::Float, K::Unsigned, K::Integer};
    ASSERT_EQ(node->items.size(), std::size(kinds));
    for (std::size_t i = 0; i < std::size(kinds); ++i) EXPECT_EQ(node->items[i].kind, kinds[i]) << i;

    // The raw literal keeps its backslashes, so the reader does the decoding: the pair d83d, de00
    // joins into U+1F600.
    auto value = parse_json(R"({"b":1,"a":2,"b":3,"\u00e9":"\ud83d\ude00","c":"ab\"c\u00e9géh\\k"})");
    ASSERT_TRUE(value);
    // The second `b` replaces the first, and keys are sorted by bytes, which puts é (0xc3) after
    // `c`.
    EXPECT_EQ(write(*value), "{\"a\":2,\"b\":3,\"c\":\"ab\\\"c\xc3\xa9g\xc3\xa9h\\\\k\",\"\xc3\xa9\":\"\xf0\x9f\x98\x80\"}");
}

TEST(JsonReader, PartialTreeUpToASyntaxError) {
    auto tree = read_tree(R"({"a":[1,{"b":tru)");
    ASSERT_TRUE(tree.error);
    EXPECT_EQ(tree.error->message, "EOF while parsing a value");
    // The inner parentheses keep the macro from splitting the braces at their comma.
    EXPECT_EQ(tree.error->position, (Position{1, 16}));
    const Node& root = tree.root;
    // A broken node was still open when the error struck: root, list, inner object and the value
    // of `b`. The finished 1 beside them is not.
    EXPECT_TRUE(root.broken);
    ASSERT_EQ(root.members.size(), 1u);
    const Node& list = root.members[0].value;
    EXPECT_TRUE(list.broken);
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_FALSE(list.items[0].broken);
    EXPECT_TRUE(list.items[1].broken);
    ASSERT_EQ(list.items[1].members.size(), 1u);
    EXPECT_EQ(list.items[1].members[0].key, "b");
    EXPECT_TRUE(list.items[1].members[0].value.broken);

    auto trailing = read_tree("[1] x");
    ASSERT_TRUE(trailing.error);
    EXPECT_EQ(trailing.error->message, "trailing characters");
    // The array closed before `x`, so an unbroken root does not prove that the text was valid;
    // error has to be checked.
    EXPECT_FALSE(trailing.root.broken);
    EXPECT_FALSE(read_tree("[1] ").error);
}

TEST(JsonWriter, NumbersAndEscapes) {
    struct Case { double value; const char* text; };
    // Whole values keep `.0`, so they read back as Float. In these rows plain digits reach up to
    // 1e15 and down to 0.00001, while 1e16 and 0.000001 take an exponent.
    const Case floats[] = {{1.0, "1.0"}, {0.1, "0.1"}, {-2.5, "-2.5"}, {1e21, "1e21"}, {1e15, "1000000000000000.0"},
                           {1e16, "1e16"}, {0.0001, "0.0001"}, {0.00001, "0.00001"}, {0.000001, "1e-6"}, {1.5e-7, "1.5e-7"}, {123456.789, "123456.789"},
                           {5e-324, "5e-324"}, {-0.0, "-0.0"}};
    for (const auto& c : floats) EXPECT_EQ(write(Json(c.value)), c.text) << c.text;
    EXPECT_EQ(write(Json(std::numeric_limits<double>::infinity())), "null");
    EXPECT_EQ(write(Json(std::nan(""))), "null");
    EXPECT_EQ(write(Json(std::string("q\"b\\\b\f\n\r\t\x01\x1f/\xc3\xb1"))),
              "\"q\\\"b\\\\\\b\\f\\n\\r\\t\\u0001\\u001f/\xc3\xb1\"");
    // OrderedJson keeps insertion order, so z stays before a.
    OrderedJson ordered = OrderedJson::object();
    ordered["z"] = 1;
    ordered["a"] = std::uint64_t(18446744073709551615ull);
    EXPECT_EQ(write(ordered), "{\"z\":1,\"a\":18446744073709551615}");
}

TEST(SharedChecks, NameRule) {
    std::string two_byte_160, two_byte_161;
    for (int i = 0; i < 160; ++i) two_byte_160 += "\xc3\xb1";
    two_byte_161 = two_byte_160 + "a";
    struct Case { std::string name; bool valid; };
    // Length counts characters, not bytes, and includes outer spaces: a space and 160 letters make
    // 161. A name also needs something besides blanks, and ideographic and no-break spaces count
    // as blanks.
    const Case cases[] = {
        {"Alerta", true}, {two_byte_160, true}, {two_byte_161, false}, {"   ", false}, {"", false},
        {"\xe3\x80\x80", false}, {" a ", true}, {" " + std::string(160, 'a'), false}, {"\xc2\xa0\t\n", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_name(c.name), c.valid) << c.name;
    EXPECT_EQ(check_name("").error(), "El nombre debe tener entre 1 y 160 caracteres");
}

TEST(SharedChecks, UuidTextForms) {
    struct Case { const char* text; bool valid; };
    const Case cases[] = {
        {"6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab", true},
        {"6F1C2D3E-4A5B-4C6D-8E7F-0123456789AB", true},
        {"6f1c2d3e4a5b4c6d8e7f0123456789ab", true},
        {"{6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab}", true},
        {"URN:UUID:6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab", true},
        {"00000000-0000-0000-0000-000000000000", true},
        {"6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab ", false},
        {"6f1c2d3e4-a5b-4c6d-8e7f-0123456789ab", false},
        {"6f1c2d3e-4a5b-4c6d-8e7f-0123456789ag", false},
        {"", false},
        {"{6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_uuid_text(c.text), c.valid) << c.text;
    EXPECT_EQ(check_uuid("x").error(), "Identificador no válido");
}

TEST(SharedChecks, HexColorAndCounting) {
    EXPECT_TRUE(is_hex_color("#A393E8"));
    EXPECT_TRUE(is_hex_color("#a393e8"));
    // The literal is split because a hex escape would swallow the digits 1234. With ñ as two bytes
    // the text is 7 bytes long, so a length check alone would accept it.
    for (const char* bad : {"#abc", "A393E8", "#A393E8 ", "#A393E", "#\xc3\xb1""1234", "#A393E8FF"})
        EXPECT_FALSE(is_hex_color(bad)) << bad;
    EXPECT_EQ(count_chars("a\xc3\xb1\xf0\x9f\x98\x80"), 3u);
}

TEST(SharedChecks, RandomVersion4Uuids) {
    auto a = new_uuid_v4(), b = new_uuid_v4();
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(a->size(), 36u);
    EXPECT_TRUE(is_uuid_text(*a));
    // Index 14 holds the version digit. Index 19 holds the variant, whose leading bits 10 leave 8,
    // 9, a or b.
    EXPECT_EQ((*a)[14], '4');
    EXPECT_NE(std::string("89ab").find((*a)[19]), std::string::npos);
}

}  // namespace vornalith::json
