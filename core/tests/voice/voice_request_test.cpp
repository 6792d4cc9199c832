#include "voice/voice_request.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "voice/text_fixtures.hpp"

namespace vornalith {
namespace {

struct RequestCase {
    const char* name;
    Json input;
    std::string error;  // empty: accepted
};

TEST(VoiceRequest, DecodesThenChecksInOrder) {
    const std::string langs = "Idioma de voz inválido";
    const std::string engine = "Motor o voz inválidos";
    const std::string length = "La lectura debe tener entre 1 y 700 caracteres";
    const std::vector<RequestCase> cases = {
        {"text and lang only", Json{{"text", "hola"}, {"lang", "es"}}, ""},
        {"700 two-byte characters", Json{{"text", rep("\xC3\xB1", 700)}, {"lang", "es-ES"}}, ""},
        {"701 characters", Json{{"text", rep("a", 701)}, {"lang", "es-ES"}}, length},
        {"only spaces and line breaks", Json{{"text", " \n\t \xE3\x80\x80"}, {"lang", "es-ES"}}, length},
        {"empty text", Json{{"text", ""}, {"lang", "es-ES"}}, length},
        {"35-byte lang", Json{{"text", "a"}, {"lang", rep("a", 35)}}, ""},
        {"36-byte lang", Json{{"text", "a"}, {"lang", rep("a", 36)}}, langs},
        {"1-byte lang", Json{{"text", "a"}, {"lang", "e"}}, langs},
        {"underscore in lang", Json{{"text", "a"}, {"lang", "es_ES"}}, langs},
        {"text is checked before lang", Json{{"text", " "}, {"lang", "x"}}, length},
        {"engine in capitals", Json{{"text", "a"}, {"lang", "es"}, {"engine", "Windows"}}, engine},
        {"online engine", Json{{"text", "a"}, {"lang", "es"}, {"engine", "bot_voice"}}, ""},
        {"512-character voice id", Json{{"text", "a"}, {"lang", "es"}, {"voice_id", rep("\xC3\xB1", 512)}}, ""},
        {"513-character voice id, online too",
         Json{{"text", "a"}, {"lang", "es"}, {"engine", "bot_voice"}, {"voice_id", rep("v", 513)}}, engine},
        {"a fifth key", Json{{"text", "a"}, {"lang", "es"}, {"volume", 1}},
         "unknown field `volume`, expected one of `text`, `lang`, `engine`, `voice_id`"},
        {"text missing first", Json::object(), "missing field `text`"},
        {"lang missing", Json{{"text", "a"}}, "missing field `lang`"},
        {"a number for text", Json{{"text", 5}, {"lang", "es"}}, "invalid type: integer `5`, expected a string"},
        {"three strings", Json::array({"a", "es", "bot_voice"}), ""},
        {"one string", Json::array({"a"}), "invalid length 1, expected struct Request with 4 elements"},
        {"five strings", Json::array({"a", "es", "windows", "", "x"}), "invalid length 5, expected fewer elements in array"},
        {"a bare string", Json("hola"), "invalid type: string \"hola\", expected struct Request"},
        {"null", Json(nullptr), "invalid type: null, expected struct Request"},
    };
    for (const auto& c : cases) {
        auto request = voice_request_from_value(c.input);
        if (c.error.empty()) {
            EXPECT_TRUE(request) << c.name << ": " << request.error();
        } else {
            ASSERT_FALSE(request) << c.name;
            EXPECT_EQ(request.error(), c.error) << c.name;
        }
    }
}

TEST(VoiceRequest, KeepsTheTextAsReceivedAndFillsDefaults) {
    auto request = voice_request_from_value(Json{{"text", "  hola  "}, {"lang", "ES-es"}});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->text, "  hola  ");
    EXPECT_EQ(request->engine, "windows");
    EXPECT_EQ(request->voice_id, "");
    auto positional = voice_request_from_value(Json::array({"a", "es-ES", "bot_voice"}));
    ASSERT_TRUE(positional);
    EXPECT_EQ(positional->engine, "bot_voice");
}

}  // namespace
}  // namespace vornalith
