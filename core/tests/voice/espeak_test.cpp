// The real espeak-ng engine of this machine (espeak-ng-data is installed by scripts/setup).
#include "voice/espeak_platform.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "json/base64.hpp"
#include "voice/local_speech.hpp"

namespace vornalith {
namespace {

// Reads four bytes as a little-endian integer, from the highest byte down, so the bytes 10 00 00
// 00 (hex) give 16. The cast to unsigned char keeps bytes of 0x80 and above from sign-extending
// into the upper bits. The index is unchecked: the string must hold at least at + 4 bytes.
std::uint32_t u32_at(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + std::size_t(i)]);
    return v;
}
std::uint16_t u16_at(const std::string& b, std::size_t at) {
    return std::uint16_t(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

// Synthesizes through the real engine and hands back the decoded WAV bytes, plus the whole JSON
// answer if asked. It returns a value, so it cannot use ASSERT; a failure is recorded by EXPECT
// and yields an empty string, with result_out left as it was.
std::string render_wav(std::string_view text, std::string_view lang, std::string_view voice_id, Json* result_out = nullptr) {
    auto result = synthesize_local_speech(*espeak_platform(), text, lang, voice_id);
    EXPECT_TRUE(result) << result.error();
    if (!result) return {};
    if (result_out) *result_out = *result;
    return base64_decode_text((*result)["audio"].get<std::string>()).value();
}

// Divides the data size at offset 40 by the byte rate at offset 28: 88200 bytes at 44100 bytes per
// second are 2 seconds. This relies on the 44-byte header layout that the next test pins down.
double seconds_of(const std::string& wav) { return double(u32_at(wav, 40)) / double(u32_at(wav, 28)); }

TEST(Espeak, RendersASentenceToACanonicalWavFile) {
    Json result;
    const std::string wav = render_wav("Hola a todos, bienvenidos al directo de esta noche.", "es-ES", "", &result);
    // ASSERT, because the header reads below index without bounds checks. 45 is the header plus at
    // least one byte of sound.
    ASSERT_GE(wav.size(), 45u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size does not count its own tag and size field, hence the 8 bytes less.
    EXPECT_EQ(u32_at(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32_at(wav, 16), 16u);
    EXPECT_EQ(u16_at(wav, 20), 1) << "PCM";
    EXPECT_EQ(u16_at(wav, 22), 1) << "mono";
    const std::uint32_t rate = u32_at(wav, 24);
    EXPECT_GE(rate, 8000u);
    // One channel of 16-bit samples takes 2 bytes per sample, so the byte rate is twice the sample
    // rate.
    EXPECT_EQ(u32_at(wav, 28), rate * 2);
    EXPECT_EQ(u16_at(wav, 32), 2);
    EXPECT_EQ(u16_at(wav, 34), 16);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(u32_at(wav, 40), wav.size() - 44);
    // Eight words at the default rate take a few seconds, not a fraction nor a minute.
    EXPECT_GT(seconds_of(wav), 1.5);
    EXPECT_LT(seconds_of(wav), 8.0);
    EXPECT_EQ(result["mime"], "audio/wav");
    EXPECT_EQ(result["lang"], "es") << "the language of the voice that spoke";
    EXPECT_EQ(result["voice"], "Spanish (Spain)");
    // A longer text speaks longer.
    EXPECT_GT(seconds_of(render_wav(std::string("uno dos tres cuatro cinco seis siete ocho nueve diez once doce "
                                    "trece catorce quince dieciséis diecisiete dieciocho"),
                                    "es", "")),
              seconds_of(wav));
}

TEST(Espeak, SelectsByIdLanguageAndPrimarySubtag) {
    Json result;
    render_wav("hello", "es-ES", "gmw/en-US", &result);
    EXPECT_EQ(result["lang"], "en-US") << "the id wins over the language";
    render_wav("hola", "es-419", "", &result);
    EXPECT_EQ(result["voice"], "Spanish (Latin America)");
    render_wav("hola", "es-MX", "", &result);
    EXPECT_EQ(result["lang"], "es") << "es-MX falls back to the first es voice";
    // An unknown language ends in an error: no default voice steps in when not even the primary
    // subtag matches.
    EXPECT_EQ(synthesize_local_speech(*espeak_platform(), "hola", "xx-YY", "").error(), voice_text::kNoVoiceFits);
    // The installed id is "roa/es". A voice id that misses does not fall back to the language,
    // although es-ES alone would have found a voice.
    EXPECT_EQ(synthesize_local_speech(*espeak_platform(), "hola", "es-ES", "roa/ES").error(), voice_text::kNoVoiceFits)
        << "ids compare with case";
}

TEST(Espeak, CatalogueListsTheInstalledVoicesWithTagCasing) {
    auto catalog = list_installed_voices(*espeak_platform());
    ASSERT_TRUE(catalog) << catalog.error();
    EXPECT_EQ((*catalog)["native"], true);
    const Json& voices = (*catalog)["voices"];
    ASSERT_GT(voices.size(), 20u);
    bool spanish = false, us = false;
    for (const auto& v : voices) {
        // All three fields must match on the same entry. The flags gather over the whole loop, so
        // the order of the catalogue does not matter.
        if (v["id"] == "roa/es" && v["lang"] == "es" && v["name"] == "Spanish (Spain)") spanish = true;
        if (v["id"] == "gmw/en-US" && v["lang"] == "en-US") us = true;
    }
    EXPECT_TRUE(spanish);
    EXPECT_TRUE(us);
}

// Largest absolute sample after the 44-byte header, 0 if there is none. The int16 cast restores
// the sign, and widening to int before abs keeps -32768 representable. The i + 1 bound skips an
// odd last byte.
int peak_of(const std::string& wav) {
    int peak = 0;
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2) peak = std::max(peak, std::abs(int(std::int16_t(u16_at(wav, i)))));
    return peak;
}

TEST(Espeak, ASynthesisPastItsDeadlineStopsWithTheTimeLimitSentence) {
    const std::string text(600, 'a');
    const auto now = std::chrono::steady_clock::now();
    // The deadline equals the current time, so it has already passed when the synthesis begins.
    EXPECT_EQ(synthesize_local_speech(*espeak_platform(), text, "es-ES", "", now).error(), voice_text::kLocalTimeout);
    // The engine is usable right after, within a deadline it meets.
    EXPECT_TRUE(synthesize_local_speech(*espeak_platform(), "hola", "es-ES", "", now + std::chrono::seconds(15)));
}

TEST(Espeak, MarkupAndCommandsAreReadAsPlainText) {
    // Controls become a space each, U+009B too although it takes two bytes, while tab, newline and
    // U+0085 stay. The literals are split because a hex escape would otherwise swallow the hex
    // digits after it, such as the 50 after \x01.
    EXPECT_EQ(espeak_plain_text("a\x01" "50S b\x1b[1m\tc\nd\xC2\x85" "e\xC2\x9B" "f"), "a 50S b [1m\tc\nd\xC2\x85" "e f");
    // U+0001 would start an embedded command: "0A" sets the amplitude to zero, for this reading and
    // every later one. Neutralised, the reading is heard and so is the next.
    const std::string injected = render_wav("\x01" "0A hola amigos", "es-ES", "");
    EXPECT_GT(peak_of(injected), 1000);
    EXPECT_GT(peak_of(render_wav("hola amigos", "es-ES", "")), 1000);
    // "<", "&" and "[[ ]]" are spoken as written: more to say than without them, and no SSML pause.
    const std::string plain = render_wav("hola amigos", "es-ES", "");
    const std::string marks = render_wav("hola <break time=\"9s\"/> & [[h'@loU]] amigos", "es-ES", "");
    EXPECT_GT(seconds_of(marks), seconds_of(plain));
    // An obeyed break tag would add 9 seconds of silence by itself, so a shorter clip shows that
    // the tag was not acted on.
    EXPECT_LT(seconds_of(marks), 9.0);
}

// The language goes to lower case, a two-letter region to upper case and a four-letter script to
// title case: zh-hant-tw becomes zh-Hant-TW. Digits and the part from x- on come out as they went
// in.
TEST(LanguageTagCasing, FollowsTheUsualCasing) {
    EXPECT_EQ(language_tag_casing("en-us"), "en-US");
    EXPECT_EQ(language_tag_casing("es-419"), "es-419");
    EXPECT_EQ(language_tag_casing("vi-vn-x-central"), "vi-VN-x-central");
    EXPECT_EQ(language_tag_casing("zh-hant-tw"), "zh-Hant-TW");
    EXPECT_EQ(language_tag_casing("ES"), "es");
}

}  // namespace
}  // namespace vornalith
