/*
 * Checks the base64 encoder and decoder against fixed vectors and a round trip, then compares the
 * encoder with OpenSSL over many short pieces and one large buffer.
 */
#include "json/base64.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vornalith {
namespace {

TEST(Base64, EncodesTheStandardVectorsAndEveryByteBack) {
    // One leftover byte gives two padding signs, two give one, and none gives no padding. The last
    // vector splits into the six-bit values 62, 63, 62, 63, which exercises both + and / and bytes
    // above 127.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {"\xFB\xFF\xBF", "+/+/"},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(base64_encode(bytes), text);
        EXPECT_EQ(base64_decode_text(text).value(), bytes);
    }
    std::string all;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) all.push_back(char(b + round));
    // The cuts run from 765 to 768 bytes, so each remainder modulo three is decoded.
    for (std::size_t cut = all.size() - 3; cut <= all.size(); ++cut)
        EXPECT_EQ(base64_decode_text(base64_encode(all.substr(0, cut))).value(), all.substr(0, cut));
}

// Every length and alignment around the encoder's six-byte steps, and a clip-sized buffer, against
// OpenSSL's encoder.
TEST(Base64, EncodesAsOpenSslDoesAtEveryLength) {
    std::string bytes(200000, '\0');
    std::uint32_t state = 12345;
    // The fixed seed makes a failure repeatable. The shift takes higher bits because the low bits
    // of such a generator repeat quickly.
    for (char& c : bytes) c = char((state = state * 1103515245 + 12345) >> 16);
    auto openssl = [](std::string_view b) {
        // EVP_EncodeBlock adds a terminating zero that its return value leaves out, hence the
        // extra byte and the resize.
        std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
        const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(b.data()), int(b.size()));
        out.resize(std::size_t(n));
        return out;
    };
    for (std::size_t offset = 0; offset < 3; ++offset)
        for (std::size_t length = 0; length <= 40; ++length) {
            const std::string_view piece = std::string_view(bytes).substr(offset, length);
            EXPECT_EQ(base64_encode(piece), openssl(piece)) << offset << " " << length;
        }
    EXPECT_EQ(base64_encode(bytes), openssl(bytes));
}

}  // namespace
}  // namespace vornalith
