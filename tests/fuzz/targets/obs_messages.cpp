// The obs-websocket messages as the connection task reads them, one text frame a line: the first
// is the Hello (answered with and without a stored password), the second what follows Identify,
// and every further one an event or a response to the request "fuzz-request", applied to the
// status for each status request type.
#include <string>

#include "fuzz_support.hpp"
#include "json/reader.hpp"
#include "obs/protocol.hpp"

using namespace vornalith;

namespace {

constexpr std::string_view kPassword = "contraseña-de-prueba";
constexpr std::string_view kRequestTypes[] = {"GetStats", "GetSceneList", "GetStreamStatus", "GetRecordStatus",
                                              "SetCurrentProgramScene"};

void answer_hello(const Json& hello, std::optional<std::string_view> password) {
    auto identify = obs_identify_for(hello, password);
    if (!identify) {
        fuzz::require(!identify.error().empty(), "a refused Hello has a message");
        return;
    }
    fuzz::require(identify->text.find(kPassword) == std::string::npos, "the password never reaches the Identify");
    auto sent = json::parse_json(identify->text);
    fuzz::require(sent.ok() && obs_has_op(*sent, obs_op::kIdentify), "the Identify is JSON with op 1");
    const Json& d = sent->at("d");
    fuzz::require(d.at("rpcVersion") == 1, "the Identify asks for rpc version 1");
    fuzz::require(d.contains("authentication") == identify->authenticated, "authentication is sent exactly when said");
    if (identify->authenticated) fuzz::require(password.has_value(), "only a stored password authenticates");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::text_of(data, size);
    std::string_view frame;
    fuzz::take_until(text, "\n", frame);
    if (auto hello = json::parse_json(frame)) {
        answer_hello(*hello, std::nullopt);
        answer_hello(*hello, kPassword);
    }
    if (text.empty()) return 0;
    fuzz::take_until(text, "\n", frame);
    if (auto identified = json::parse_json(frame)) (void)obs_check_identified(*identified);
    ObsStatus status;
    while (!text.empty()) {
        fuzz::take_until(text, "\n", frame);
        auto message = json::parse_json(frame);
        if (!message) continue;
        if (obs_has_op(*message, obs_op::kEvent)) {
            obs_apply_event(status, *message);
            continue;
        }
        const Json* response = obs_response_for(*message, "fuzz-request");
        if (!response) continue;
        for (std::string_view type : kRequestTypes) {
            auto outcome = obs_response_outcome(type, *response);
            if (outcome) {
                obs_apply_response(status, type, *outcome);
            } else {
                fuzz::require(obs_is_rejection(outcome.error()) || !outcome.error().empty(), "a refused response has a message");
            }
        }
    }
    return 0;
}
