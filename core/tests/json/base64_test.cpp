#include "json/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornalith {
namespace {

TEST(Base64, EncodesTheStandardVectorsAndEveryByteBack) {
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
    for (std::size_t cut = all.size() - 3; cut <= all.size(); ++cut)
        EXPECT_EQ(base64_decode_text(base64_encode(all.substr(0, cut))).value(), all.substr(0, cut));
}

}  // namespace
}  // namespace vornalith
