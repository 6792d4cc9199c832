// EventSub frames as the session reads them: a notification becomes an event (or none, or a
// message), a welcome gives the read deadline, and a reconnect's URL is checked against the
// configured EventSub URL. Any frame goes through all three.
#include "fuzz_support.hpp"
#include "json/reader.hpp"
#include "runtime/clock.hpp"
#include "twitch/eventsub_mapping.hpp"
#include "twitch/eventsub_session.hpp"

using namespace vornalith;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto message = json::parse_json(fuzz::text_of(data, size));
    if (!message) return 0;
    static const ManualClock clock(1'700'000'000'000);
    auto event = eventsub_notification_to_event(*message, clock);
    if (!event) fuzz::require(!event.error().empty(), "a refused notification has a message");
    (void)welcome_read_deadline(*message, TwitchTiming{});
    const Json* url = nullptr;
    if (message->is_object() && message->contains("payload")) {
        const Json& payload = message->at("payload");
        if (payload.is_object() && payload.contains("session")) {
            const Json& session = payload.at("session");
            if (session.is_object() && session.contains("reconnect_url")) url = &session.at("reconnect_url");
        }
    }
    if (url && url->is_string()) {
        (void)check_reconnect_url(url->get<std::string>(), "wss://eventsub.wss.twitch.tv/ws");
        (void)check_reconnect_url(url->get<std::string>(), "wss://127.0.0.1:8443/ws");
    }
    return 0;
}
