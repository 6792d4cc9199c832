/*
 * Checks how a record's own wording reaches decoding errors: a field can replace the name of its
 * expected type, and a record can replace the description of a null. Small records with and
 * without these declarations are decoded from faulty text, and whole messages are compared.
 */
#include <gtest/gtest.h>

#include "json/decode.hpp"

namespace vornalith::json {

// A record whose messages name a machine-word field "usize" and a found null "unit value".
struct Sized {
    // Both numbers have the same C++ type, so a difference between their messages comes from the
    // field declarations alone.
    std::uint64_t count = 0;
    std::uint64_t plain = 0;
    std::vector<std::string> names;
};
struct Inner {
    std::uint64_t plain = 0;
};
struct Outer {
    std::uint64_t word = 0;
    Inner inner;
};

template <>
struct Record<Sized> {
    static constexpr std::string_view name = "Sized";
    static constexpr std::string_view null_found = "unit value";
    // Only count carries a type name of its own, so -1 is reported against "usize" there and
    // against "u64" in plain.
    static auto fields() {
        return std::make_tuple(defaulted("count", &Sized::count, 0).named("usize"), defaulted("plain", &Sized::plain, 0),
                               defaulted("names", &Sized::names, std::vector<std::string>{}));
    }
};
template <>
struct Record<Inner> {
    static constexpr std::string_view name = "Inner";
    static auto fields() { return std::make_tuple(required("plain", &Inner::plain)); }
};
template <>
struct Record<Outer> {
    static constexpr std::string_view name = "Outer";
    // The named field sits beside a nested record, and this record declares no null_found.
    static auto fields() {
        return std::make_tuple(required("word", &Outer::word).named("usize"), required("inner", &Outer::inner));
    }
};

TEST(RecordNames, FieldTypeNamesAndNullDescriptions) {
    struct Case { const char* text; const char* message; };
    // Columns count from one and point at the last character of a rejected number or null: 1.5
    // fills columns 11 to 13. The record's wording for null also applies inside its list field and
    // when the whole record is null.
    const Case cases[] = {
        {R"({"count": 1.5})", "invalid type: floating point `1.5`, expected usize at line 1 column 13"},
        {R"({"count": -1})", "invalid value: integer `-1`, expected usize at line 1 column 12"},
        {R"({"plain": -1})", "invalid value: integer `-1`, expected u64 at line 1 column 12"},
        {R"({"count": null})", "invalid type: unit value, expected usize at line 1 column 14"},
        {R"({"names": ["a", null]})", "invalid type: unit value, expected a string at line 1 column 20"},
        {"null", "invalid type: unit value, expected struct Sized at line 1 column 4"},
    };
    for (const auto& c : cases) {
        auto r = decode_text<Sized>(c.text);
        EXPECT_EQ(r ? std::string("ok") : r.error(), c.message) << c.text;
    }
    // The name belongs to its own field only, not to the fields of a record inside it; records
    // that declare nothing keep "null".
    auto nested = decode_text<Outer>(R"({"word": 1, "inner": {"plain": -1}})");
    EXPECT_EQ(nested.error(), "invalid value: integer `-1`, expected u64 at line 1 column 33");
    auto word = decode_text<Outer>(R"({"word": null, "inner": {"plain": 1}})");
    EXPECT_EQ(word.error(), "invalid type: null, expected usize at line 1 column 13");
}

}  // namespace vornalith::json
