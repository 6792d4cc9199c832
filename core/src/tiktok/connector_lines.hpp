#pragma once
// The connector's output protocol: its standard output is split into lines, each a JSON object
// with a "type" ("event", "status" or "error"). Decoding a line touches no service, so the
// session applies what a line says and the decoder can be fed any bytes on its own.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.hpp"
#include "json/value.hpp"
#include "models/event.hpp"

namespace vornalith {

struct ConnectorBlankLine {};  // an empty line (or a lone "\r"): nothing to do
struct ConnectorEventLine {
    Event event;
};
struct ConnectorStatusLine {
    std::string state;  // "connecting" or "connected"
    std::optional<std::string> room_id;
    std::optional<std::string> diagnostic;  // the connector's own note, cut to 500 bytes
};
struct ConnectorErrorLine {
    std::string error;      // "TikTok: " and the connector's message cut to 300 bytes
    bool is_final = false;  // "final": true, starting the connector again cannot help
};
using ConnectorLine = std::variant<ConnectorBlankLine, ConnectorEventLine, ConnectorStatusLine, ConnectorErrorLine>;

// What one line says; a failure is a line the session counts as refused.
Result<ConnectorLine> decode_connector_line(std::string_view line);

// The event of one {"type":"event","event":...} message: decoded with `event_from_value`, its
// source must be "tiktok".
Result<Event> handle_connector_message(const Json& message);

// Splits a byte stream into lines; a line longer than the limit is dropped whole and reported once.
class ConnectorLineSplitter {
public:
    explicit ConnectorLineSplitter(std::size_t limit) : limit_(limit) {}

    template <class OnLine, class OnOversize>
    void feed(std::string_view bytes, OnLine&& on_line, OnOversize&& on_oversize) {
        while (!bytes.empty()) {
            auto newline = bytes.find('\n');
            std::string_view piece = bytes.substr(0, newline);
            if (!dropping_) {
                if (partial_.size() + piece.size() > limit_) {
                    dropping_ = true;
                    partial_.clear();
                } else {
                    partial_.append(piece);
                }
            }
            if (newline == std::string_view::npos) return;
            if (dropping_) on_oversize();
            else on_line(std::string_view(partial_));
            partial_.clear();
            dropping_ = false;
            bytes.remove_prefix(newline + 1);
        }
    }

private:
    std::size_t limit_;
    std::string partial_;
    bool dropping_ = false;
};

}  // namespace vornalith
