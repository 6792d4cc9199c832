/*
 * Runs the voice operations through the command harness and checks their answers, the stored
 * settings and the published messages. A save is read back from the store and compared with the
 * defaults plus the members that were sent. Refused saves must leave the store with no voice
 * settings at all, so that test relies on starting without any. Rendering and listing use the
 * voices installed on the machine and must publish nothing.
 */
#include "command_harness.hpp"

#include "json/base64.hpp"

namespace vornalith::testing {
namespace {

class VoiceOpsTest : public CommandTest {};

TEST_F(VoiceOpsTest, SavingTakesTheDefaultsForMissingMembersAndAnnouncesTheChange) {
    EXPECT_EQ(outcome(call("voice.save", R"({"enabled":true,"commands":[{"trigger":"!hola","response":"Hola {user}","cooldown_secs":5}]})")),
              R"(ok: {"ok":true})");
    EXPECT_EQ(published_texts(), kDataChangedOnly);
    auto stored = store().load_voice_config();
    // The first test is for a read that worked, the second for settings that exist.
    ASSERT_TRUE(stored && *stored);
    VoiceConfig expected = voice_config_default();
    expected.enabled = true;
    expected.commands = {{"!hola", "Hola {user}", 5}};
    EXPECT_EQ(**stored, expected);
}

TEST_F(VoiceOpsTest, ARefusedSettingStoresAndAnnouncesNothing) {
    EXPECT_EQ(outcome(call("voice.save", R"({"volume":1.5})")), "Configuración de voz inválida");
    EXPECT_EQ(outcome(call("voice.save", R"({"commands":[{"trigger":"hola","response":"x","cooldown_secs":5}]})")),
              "Los comandos deben comenzar con ! y usar letras, números o _");
    // Finding the text at position 0 means that the message starts with it; whatever follows is
    // left open.
    EXPECT_EQ(outcome(call("voice.save", R"({"speed":1})")).rfind("unknown field `speed`", 0), 0u);
    EXPECT_TRUE(published().empty());
    auto stored = store().load_voice_config();
    ASSERT_TRUE(stored);
    EXPECT_FALSE(*stored);
}

TEST_F(VoiceOpsTest, RendersWithTheLocalVoiceAndListsTheInstalledOnes) {
    auto clip = call("voice.render", R"({"text":"Hola, ¿qué tal?","lang":"es-ES"})");
    ASSERT_TRUE(clip) << clip.error();
    EXPECT_EQ((*clip)["mime"], "audio/wav");
    EXPECT_EQ((*clip)["voice"], "Spanish (Spain)");
    // The audio travels as base64, and a WAV file begins with the four letters RIFF, so this
    // checks the decoded bytes and not just the declared type.
    EXPECT_EQ(base64_decode_text((*clip)["audio"].get<std::string>()).value().substr(0, 4), "RIFF");
    // Text made of blanks alone counts as empty, so it falls below the minimum of 1 character.
    EXPECT_EQ(outcome(call("voice.render", R"({"text":"  ","lang":"es-ES"})")), "La lectura debe tener entre 1 y 700 caracteres");
    EXPECT_EQ(outcome(call("voice.render", R"({"text":"hola","lang":"es-es","engine":"bot_voice"})")),
              "Idioma no compatible con Bot Voice online");

    auto catalog = call("voice.catalog");
    ASSERT_TRUE(catalog) << catalog.error();
    EXPECT_EQ((*catalog)["native"], true);
    EXPECT_GT((*catalog)["voices"].size(), 20u);
    EXPECT_TRUE(published().empty()) << "neither renders nor lists announce anything";
}

}  // namespace
}  // namespace vornalith::testing
