/*
 * Checks voice selection, local synthesis and the voice catalogue against a stub platform, so no
 * speech engine takes part. Selection is tested directly on a fixed table, then again through
 * synthesize_local_speech, which picks a voice, has the platform speak and judges the returned
 * WAV. Each test builds its own StubPlatform and changes its table, wav and started fields between
 * calls, so the order of steps inside a test matters.
 */
#include "voice/local_speech.hpp"

#include <gtest/gtest.h>

#include "json/base64.hpp"
#include "voice/stub_platform.hpp"

namespace vornalith {
namespace {

using testing::StubPlatform;

// The order carries meaning. v-es stands before v-us2 and v-es-dup, so it is the answer for both
// es-ES and es-MX. v-pt-br stands before v-pt, so a search by primary subtag alone would wrongly
// pick it for pt.
const std::vector<PlatformVoice> kTable = {
    {"v-us", "Zira", "en-US"},  {"v-es", "Helena", "es-ES"}, {"v-us2", "Laura", "es-US"},
    {"v-pt-br", "Maria", "pt-BR"}, {"v-pt", "Ines", "pt"},    {"v-zh", "Huihui", "zh-CN"},
    {"v-es-dup", "Pablo", "es-ES"},
};

struct SelectCase {
    const char* name;
    std::string lang, voice_id;
    const char* expected;  // id, or null when nothing fits
};

// A non-empty id decides alone, hit or miss. Otherwise an exact language match is preferred, then
// the first voice with the same primary subtag: zh-Hant-TW is reduced to zh and finds zh-CN.
TEST(SelectVoice, IdThenLanguageThenPrimarySubtagNeverTheDefault) {
    const std::vector<SelectCase> cases = {
        {"the id wins over the language", "en-US", "v-es", "v-es"},
        {"an unknown id fails although the language matches", "es-ES", "v-missing", nullptr},
        {"ids compare with case", "es-ES", "V-ES", nullptr},
        {"the language ignores ASCII case", "ES-es", "", "v-es"},
        {"the first of two voices of a language", "es-ES", "", "v-es"},
        {"es-MX falls back to the first es voice", "es-MX", "", "v-es"},
        {"an exact pt beats pt-BR", "pt", "", "v-pt"},
        {"zh-Hant-TW falls back to zh", "zh-Hant-TW", "", "v-zh"},
        {"no voice of that language", "fr-FR", "", nullptr},
    };
    for (const auto& c : cases) {
        const PlatformVoice* voice = select_voice(kTable, c.lang, c.voice_id);
        if (!c.expected) {
            EXPECT_EQ(voice, nullptr) << c.name;
        } else {
            // ASSERT guards the dereference below; on a null voice it leaves the whole test, so
            // the remaining cases do not run.
            ASSERT_NE(voice, nullptr) << c.name;
            EXPECT_EQ(voice->id, c.expected) << c.name;
        }
    }
}

TEST(LocalSpeech, AnswersTheFileAndTheVoiceThatSpoke) {
    StubPlatform platform;
    platform.table = kTable;
    auto result = synthesize_local_speech(platform, "Hola <b> & [[a]]", "es-MX", "");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ((*result)["mime"], "audio/wav");
    EXPECT_EQ((*result)["voice"], "Helena");
    EXPECT_EQ((*result)["lang"], "es-ES") << "the language of the voice, not of the request";
    EXPECT_EQ(base64_decode_text((*result)["audio"].get<std::string>()).value(), platform.wav);
    // The text reaches the platform with its markup untouched; synthesize_local_speech itself
    // strips or escapes nothing here.
    EXPECT_EQ(platform.spoken(), std::vector<std::string>{"Hola <b> & [[a]]"});
}

TEST(LocalSpeech, RefusesWhatTheEngineCannotSpeakOrReturnsBadly) {
    StubPlatform platform;
    // The stub's table is still empty at this point, which is reported before the id is looked up.
    EXPECT_EQ(synthesize_local_speech(platform, "a", "es", "v-es").error(), voice_text::kNoVoices)
        << "no voices wins even over a voice id";
    platform.table = kTable;
    EXPECT_EQ(synthesize_local_speech(platform, "a", "fr-FR", "").error(), voice_text::kNoVoiceFits);

    struct SizeCase {
        std::size_t bytes;
        bool passes;
    };
    for (SizeCase c : {SizeCase{44, false}, SizeCase{45, true}, SizeCase{kLocalClipMaxBytes, true},
                       SizeCase{kLocalClipMaxBytes + 1, false}}) {
        // Only the two tags and the total length are meaningful, the rest is filler. The sizes
        // probe both edges: 44 bytes is a bare header and fails, 45 passes, and the maximum is
        // inclusive.
        platform.wav = "RIFF0000WAVE" + std::string(c.bytes - 12, '\0');
        auto result = synthesize_local_speech(platform, "a", "es", "");
        EXPECT_EQ(result.ok(), c.passes) << c.bytes;
        if (!c.passes) {
            EXPECT_EQ(result.error(), voice_text::kAudioLimits) << c.bytes;
        }
    }
    // 52 bytes lie within the size limits, so it is the wrong tag that gets refused: first RIFX
    // for RIFF, then WAVF for WAVE.
    platform.wav = "RIFX0000WAVE" + std::string(40, '\0');
    EXPECT_EQ(synthesize_local_speech(platform, "a", "es", "").error(), voice_text::kBadWavFormat);
    platform.wav = "RIFF0000WAVF" + std::string(40, '\0');
    EXPECT_EQ(synthesize_local_speech(platform, "a", "es", "").error(), voice_text::kBadWavFormat);

    // The engine's own text is replaced by a fixed sentence here, whereas the catalogue below
    // passes it on unchanged.
    platform.started = fail("espeak-ng data missing (0x00000002)");
    EXPECT_EQ(synthesize_local_speech(platform, "a", "es", "").error(), voice_text::kEngineStart);
}

TEST(VoiceCatalogue, ListsEveryVoiceInOrderOrTheEngineText) {
    StubPlatform platform;
    EXPECT_EQ(list_installed_voices(platform).value().dump(), R"({"native":true,"voices":[]})");
    // Neither sorted nor deduplicated: b stays ahead of a, and the repeated entry is listed twice.
    // The comparison is on dumped text, so the key order counts as well.
    platform.table = {{"b", "Uno", "es-ES"}, {"a", "Dos", "es-ES"}, {"a", "Dos", "es-ES"}};
    EXPECT_EQ(list_installed_voices(platform).value().dump(),
              R"({"native":true,"voices":[{"id":"b","lang":"es-ES","name":"Uno"},{"id":"a","lang":"es-ES","name":"Dos"},)"
              R"({"id":"a","lang":"es-ES","name":"Dos"}]})");
    platform.started = fail("espeak-ng data missing (0x00000002)");
    EXPECT_EQ(list_installed_voices(platform).error(), "espeak-ng data missing (0x00000002)");
}

}  // namespace
}  // namespace vornalith
