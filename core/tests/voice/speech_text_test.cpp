#include "voice/speech_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "voice/text_fixtures.hpp"

namespace vornalith {
namespace {

const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units

struct ChunkCase {
    const char* name;
    std::string text;
    std::vector<std::string> chunks;
};

TEST(SplitSpeechChunks, CutsAtTheLastWhiteSpaceThatFitsOrAtTheLimit) {
    const std::vector<ChunkCase> cases = {
        {"empty text", "", {}},
        {"short text", "hola", {"hola"}},
        {"exactly 200 units", rep("a", 200), {rep("a", 200)}},
        {"201 units without space", rep("a", 201), {rep("a", 200), "a"}},
        {"450 letters", rep("a", 450), {rep("a", 200), rep("a", 200), rep("a", 50)}},
        {"word limit: the space opens the next chunk", rep("a", 150) + " " + rep("b", 60),
         {rep("a", 150), " " + rep("b", 60)}},
        {"the last of several spaces wins", "uno dos " + rep("c", 195), {"uno dos", " " + rep("c", 195)}},
        {"sentence limit: a space at the chunk's start is no cut", " " + rep("a", 200), {" " + rep("a", 199), "a"}},
        {"the rest plus a wide character would overflow", "a " + rep("b", 198) + kEmoji,
         {"a " + rep("b", 198), kEmoji}},
        {"a surrogate pair is never split", rep("a", 199) + kEmoji, {rep("a", 199), kEmoji}},
        {"200 units of pairs", rep(kEmoji, 101), {rep(kEmoji, 100), kEmoji}},
        {"two-byte characters count one unit", rep("\xC3\xB1", 201), {rep("\xC3\xB1", 200), "\xC3\xB1"}},
        {"other white space (U+3000) cuts too", rep("a", 190) + "\xE3\x80\x80" + rep("b", 20),
         {rep("a", 190), "\xE3\x80\x80" + rep("b", 20)}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_speech_chunks(c.text), c.chunks) << c.name;
}

TEST(SplitSpeechChunks, JoinedChunksGiveTheTextBackAndEachFits) {
    const std::vector<std::string> texts = {
        rep(kEmoji, 700),  // 700 characters outside the BMP: 7 chunks
        rep("palabra ", 90),
        rep("a\xE2\x80\x83" + kEmoji + "bc ", 70),
        rep("\xE4\xB8\xAD", 700),
    };
    for (const auto& text : texts) {
        const auto chunks = split_speech_chunks(text);
        std::string joined;
        for (const auto& chunk : chunks) {
            EXPECT_FALSE(chunk.empty());
            EXPECT_LE(utf16_units(chunk), kSpeechChunkUnits);
            // Every chunk is whole UTF-8: it starts on a lead byte.
            EXPECT_NE(static_cast<unsigned char>(chunk.front()) & 0xC0, 0x80);
            joined += chunk;
        }
        EXPECT_EQ(joined, text);
    }
    EXPECT_EQ(split_speech_chunks(rep(kEmoji, 700)).size(), 7u);
}

TEST(OnlineVoiceUrl, FormEncodesTheQueryInItsFixedOrder) {
    auto url = online_voice_url("https://translate.google.com", "Hola, ¿qué tal? a*b~c-d._e", "es-ES");
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(*url,
              "https://translate.google.com/translate_tts?ie=UTF-8&q=Hola%2C+%C2%BFqu%C3%A9+tal%3F+a*b%7Ec-d._e"
              "&tl=es-ES&total=1&idx=0&textlen=26&client=tw-ob&prev=input&ttsspeed=1");

    auto wide = online_voice_url("https://127.0.0.1:8443", kEmoji + "&=+", "ja-JP");
    ASSERT_TRUE(wide) << wide.error();
    EXPECT_EQ(*wide,
              "https://127.0.0.1:8443/translate_tts?ie=UTF-8&q=%F0%9F%98%80%26%3D%2B&tl=ja-JP&total=1&idx=0"
              "&textlen=5&client=tw-ob&prev=input&ttsspeed=1");
}

TEST(OnlineVoiceUrl, FailsOnlyWhenTheBaseDoesNotParse) {
    EXPECT_FALSE(online_voice_url("not a url", "hola", "es-ES"));
    EXPECT_FALSE(online_voice_url("http://translate.google.com", "hola", "es-ES"));
    EXPECT_TRUE(online_voice_url("https://translate.google.com", "", "es-ES"));
}

}  // namespace
}  // namespace vornalith
