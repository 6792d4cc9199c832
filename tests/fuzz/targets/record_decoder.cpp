// The record decoder over every record the system reads from outside: events, the three kinds of
// document, operation inputs and stored settings. The input's first line names the record, the
// rest is the text. A text that decodes must encode to a text that decodes to the same record,
// and decoding its parsed value must give that record too.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "account/profile.hpp"
#include "fuzz_support.hpp"
#include "json/decode.hpp"
#include "models/action.hpp"
#include "models/alert_template.hpp"
#include "models/event.hpp"
#include "models/overlay.hpp"
#include "models/rule.hpp"
#include "ops/templates_document.hpp"
#include "store/interaction.hpp"
#include "store/obs_config.hpp"
#include "store/voice_config.hpp"
#include "voice/voice_request.hpp"

using namespace vornalith;

namespace {

template <class T>
void decode_as(std::string_view text) {
    auto decoded = json::decode_text<T>(text);
    auto parsed = json::parse_json(text);
    if (parsed) {
        auto from_value = json::decode_value<T>(*parsed);
        if (decoded) {
            fuzz::require(from_value.ok(), "a record read from text also decodes from its parsed value");
            fuzz::require(json::encode_text(*from_value) == json::encode_text(*decoded),
                          "text and parsed value decode to the same record");
        }
    }
    if (!decoded) {
        fuzz::require(!decoded.error().empty(), "a decoding failure has a message");
        return;
    }
    const std::string encoded = json::encode_text(*decoded);
    auto again = json::decode_text<T>(encoded);
    fuzz::require(again.ok(), "an encoded record decodes again");
    fuzz::require(json::encode_text(*again) == encoded, "an encoded record decodes to the same record");
}

using Decoder = void (*)(std::string_view);

const std::map<std::string, Decoder, std::less<>>& decoders() {
    static const std::map<std::string, Decoder, std::less<>> table = {
        {"Event", decode_as<Event>},
        {"Rule", decode_as<Rule>},
        {"Condition", decode_as<Condition>},
        {"Action", decode_as<Action>},
        {"Actions", decode_as<std::vector<Action>>},
        {"Overlay", decode_as<Overlay>},
        {"Element", decode_as<Element>},
        {"AlertTemplate", decode_as<AlertTemplate>},
        {"TemplatesDocument", decode_as<TemplatesDocument>},
        {"VoiceRequest", decode_as<VoiceRequest>},
        {"ObsConfig", decode_as<ObsConfig>},
        {"VoiceConfig", decode_as<VoiceConfig>},
        {"BotConfig", decode_as<BotConfig>},
        {"BotCommand", decode_as<BotCommand>},
        {"Interaction", decode_as<Interaction>},
        {"Profile", decode_as<Profile>},
        {"Names", decode_as<std::vector<std::string>>},
        {"Port", decode_as<std::uint16_t>},
    };
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::text_of(data, size);
    std::string_view name;
    if (!fuzz::take_until(text, "\n", name)) return 0;
    auto it = decoders().find(name);
    if (it == decoders().end()) return 0;
    it->second(text);
    return 0;
}
