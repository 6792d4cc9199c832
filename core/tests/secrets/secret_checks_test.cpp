/*
 * Pins down the limits on secret keys and values, the name built for a stored secret, and the
 * wiping of memory that held one. The limit tests pair the longest accepted input with one a
 * single unit longer. The wiping tests look at the whole capacity of a string, because its size
 * says nothing about what remains in the buffer.
 */
#include "secrets/secret_store.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornalith {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out.append(piece);
    return out;
}

const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units

TEST(SecretChecks, ValueLimitCountsUtf16UnitsWithAstralCharactersAsTwo) {
    struct Case {
        std::string value;
        bool ok;
    };
    // The limit of 1280 is in UTF-16 units, not bytes: 640 emoji take 2560 bytes but 1280 units
    // and pass, and one more "a" makes 1281. With 639 emoji there are 1278 units, so "ab" still
    // fits.
    const Case cases[] = {
        {"", true},
        {repeat("a", 1280), true},
        {repeat("a", 1281), false},
        {repeat("\xC3\xB1", 1280), true},   // ñ: two bytes, one unit
        {repeat("\xC3\xB1", 1281), false},
        {repeat(kEmoji, 640), true},
        {repeat(kEmoji, 640) + "a", false},
        {repeat(kEmoji, 639) + "ab", true},
        {"\xFF", false},                 // not UTF-8
        {"\xC0\xAF", false},             // overlong
        {"\xED\xA0\x80", false},         // a surrogate written as UTF-8
        {"\xF4\x90\x80\x80", false},     // past U+10FFFF
        {std::string("a\0b", 3), true},  // NUL is text too
        {"\xE2\x82", false},             // cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.size());
        const auto status = check_secret_value(c.value);
        EXPECT_EQ(status.ok(), c.ok);
        if (!status.ok()) {
            EXPECT_EQ(status.error(), kSecretWriteFailed);
        }
    }
}

TEST(SecretChecks, KeyLimits) {
    EXPECT_TRUE(check_secret_key("obs.password").ok());
    EXPECT_TRUE(check_secret_key(repeat("k", 513)).ok());
    const auto too_long = check_secret_key(repeat("k", 514));
    ASSERT_FALSE(too_long.ok());
    EXPECT_EQ(too_long.error(), "Clave del almacén seguro demasiado larga");
    EXPECT_FALSE(check_secret_key("\xFF").ok());
}

TEST(SecretChecks, TargetNameJoinsKeyAndService) {
    EXPECT_EQ(secret_target_name("obs.password"), "obs.password.app.vornalith.desktop");
}

TEST(SecretBuffer, HoldsMovesAndZeroesItsSource) {
    std::string source = "token-1234567890-long-enough-to-leave-small-string-storage";
    // Read before take() empties the string, so that the loop covers the full buffer that held the
    // token.
    const std::size_t capacity = source.capacity();
    auto secret = SecretBuffer::take(source);
    EXPECT_EQ(secret, "token-1234567890-long-enough-to-leave-small-string-storage");
    EXPECT_TRUE(source.empty());
    for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(source.data()[i], '\0') << i;

    SecretBuffer moved = std::move(secret);
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(moved.clone().view(), moved.view());
    moved.clear();
    EXPECT_TRUE(moved.empty());
}

TEST(SecureClear, ZeroesTheWholeCapacity) {
    // Shrinking to 3 keeps the buffer and writes a terminator at index 3, so the x's from index 4
    // to 99 stay in memory until secure_clear overwrites them.
    std::string text(100, 'x');
    text.resize(3);  // bytes past the size still held the secret
    const std::size_t capacity = text.capacity();
    secure_clear(text);
    for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(text.data()[i], '\0') << i;
}

}  // namespace
}  // namespace vornalith
