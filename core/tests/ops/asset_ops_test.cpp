// Importing and previewing assets, and the Base64 codec they use.
#include "command_harness.hpp"
#include "ops/asset_ops.hpp"
#include "json/base64.hpp"

namespace vornalith::testing {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The PNG signature and a few bytes more: enough for the store's content sniffing.
const std::vector<std::uint8_t> kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};

// Lengths 0 to 6 cover each remainder modulo 3: one byte left over ends in "==", two end in "=",
// none needs padding.
TEST(Base64, RoundTripsEveryTailLength) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (auto [plain, encoded] : cases) {
        EXPECT_EQ(base64_encode(bytes_of(plain)), encoded);
        auto decoded = base64_decode(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(*decoded, bytes_of(plain));
    }
    // Every byte value once, which also brings in the bytes above 0x7F that the text cases lack.
    std::vector<std::uint8_t> all;
    for (int b = 0; b < 256; ++b) all.push_back(std::uint8_t(b));
    EXPECT_EQ(*base64_decode(base64_encode(all)), all);
}

// Canonical means one spelling per byte string. In "Zh==" the h is 100001, and its low four bits
// belong to no byte, so they must be zero as in "Zg=="; "Zm9=" fails likewise on its low two bits.
// Missing or early padding, whitespace and the URL alphabet's "-" and "_" are refused too.
TEST(Base64, RefusesEverythingButTheCanonicalPaddedForm) {
    for (std::string_view text : {"Zg", "Zg=", "Zm9", "Z===", "====", "Zg==Zg==", "Zm=v", "Zm9v\n", " Zm9v", "Zm9v=",
                                  "Zm-v", "Zm_v", "Zh==", "Zm9=", "Zm8=Zm8=", "éé=="}) {
        auto decoded = base64_decode(text);
        EXPECT_FALSE(decoded) << text;
        if (!decoded) {
            EXPECT_EQ(decoded.error(), "Base64 no válido");
        }
    }
}

class AssetOpsTest : public CommandTest {};

TEST_F(AssetOpsTest, ImportsAnAssetAndPreviewsItAsADataUrl) {
    std::string base64 = base64_encode(kPng);
    auto id = call("asset.import", R"({"base64":")" + base64 + R"(","name":"logo.png"})");
    ASSERT_TRUE(id) << id.error();
    ASSERT_TRUE(id->is_string());
    EXPECT_TRUE(is_uuid_text(id->get<std::string>()));
    EXPECT_TRUE(published().empty()) << "an import publishes nothing";

    // The store holds the decoded bytes; the preview encodes them again, so its text equals the
    // imported Base64.
    auto stored = store().get_asset(id->get<std::string>());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->body, kPng);

    auto preview = call("asset.preview", R"({"id":")" + id->get<std::string>() + R"("})");
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_EQ(*preview, Json("data:image/png;base64," + base64));
    EXPECT_TRUE(published().empty());
}

// Each input shows the order by what else is wrong with it: "Zm9" comes without a name, yet the
// Base64 error is the one reported. Only text that decodes gets as far as the missing name.
TEST_F(AssetOpsTest, TheBase64TextIsSizedThenDecodedBeforeTheNameIsRead) {
    EXPECT_EQ(outcome(call("asset.import", R"({"name":"a.png"})")), "Falta el campo base64");
    EXPECT_EQ(outcome(call("asset.import", R"({"base64":"Zm9"})")), "Base64 no válido");
    EXPECT_EQ(outcome(call("asset.import", R"({"base64":")" + base64_encode(kPng) + R"("})")), "Falta el campo name");
    EXPECT_EQ(outcome(call("asset.import", R"({"base64":"","name":"a.png"})")), "Archivo vacío o mayor que 20 MB");
    EXPECT_EQ(outcome(call("asset.import", R"({"base64":"Zm9vYmFy","name":"a.txt"})")),
              "Formato no permitido: PNG, JPEG, WebP, GIF, WAV, OGG o MP3");
    // The content is a valid PNG here, so the blank name is the only thing left to refuse.
    EXPECT_EQ(outcome(call("asset.import", R"({"base64":")" + base64_encode(kPng) + R"(","name":"  "})")),
              "El nombre debe tener entre 1 y 160 caracteres");
    EXPECT_TRUE(store().list_assets()->empty());
}

TEST_F(AssetOpsTest, TheSizeLimitFallsBetweenTheTwoTextLengths) {
    // 29,360,128 Base64 characters decode (to 22,020,096 bytes, which the store refuses); one
    // more character is refused before any decoding, even though it would not decode at all.
    std::string largest(kAssetBase64Limit - 1, 'A');
    // The length is a multiple of 4 and "A" is a valid digit, so decoding succeeds and the refusal
    // comes from the store's 20 MB limit.
    EXPECT_EQ(outcome(call_value("asset.import", Json{{"base64", largest}, {"name", "big.png"}})),
              "Archivo vacío o mayor que 20 MB");
    // One more character breaks the multiple of 4. Getting the size text and not "Base64 no
    // válido" proves that the length is checked first.
    largest.push_back('A');
    EXPECT_EQ(outcome(call_value("asset.import", Json{{"base64", largest}, {"name", "big.png"}})),
              "Archivo demasiado grande");
    EXPECT_TRUE(store().list_assets()->empty());
}

// A malformed id has its own text. For a well-formed but unknown one the expected text is taken
// from the store, so the operation must pass it on unchanged.
TEST_F(AssetOpsTest, PreviewOfAMissingOrMalformedIdFailsWithTheStoresText) {
    EXPECT_EQ(outcome(call("asset.preview", R"({"id":"x"})")), "Identificador no válido");
    auto missing = call("asset.preview", R"({"id":")" + std::string(kUuid1) + R"("})");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.error(), store().get_asset(kUuid1).error());
}

}  // namespace
}  // namespace vornalith::testing
