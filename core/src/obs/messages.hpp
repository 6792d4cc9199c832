#pragma once
// Reading OBS's messages from the socket and one request with its response. Only the connection
// task calls these, one call at a time.
#include <chrono>
#include <string_view>

#include "common/result.hpp"
#include "json/value.hpp"
#include "obs/obs_types.hpp"
#include "obs/socket.hpp"
#include "runtime/watch.hpp"

namespace vornalith {

// The next JSON message, skipping binary frames, pings (already answered) and pongs; every frame
// restarts the wait of `frame_limit`. Fails with "OBS no respondió" when no frame comes in time,
// "OBS cerró la conexión" when the stream ended, "OBS cerró la conexión ({code})" on a close frame,
// the WebSocket client's message on a socket error, and the JSON reader's message on bad text.
Task<Result<Json>> obs_next_message(ObsSocket& socket, std::chrono::milliseconds frame_limit);

// Sends one request and waits for its own response for at most `request_limit` from the send
// ("Tiempo de espera OBS agotado"). Events that arrive meanwhile are applied and published one
// by one; a successful response updates the status (published only when a field changed).
Task<Result<Json>> obs_send_request(ObsSocket& socket, std::string_view request_type, const Json& request_data,
                                    const WatchSender<ObsStatus>& status, std::chrono::milliseconds request_limit,
                                    std::chrono::milliseconds frame_limit);

}  // namespace vornalith
