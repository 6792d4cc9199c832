// The TikTok connector's output as the session reads it: bytes split into lines (the same lines
// however the bytes arrive), each line decoded into an event, a status or an error, or refused.
// The input's first byte chooses the size of the pieces the rest arrives in.
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "json/utf8_cut.hpp"
#include "tiktok/connector_lines.hpp"

using namespace vornalith;

namespace {

constexpr std::size_t kLimit = 512;  // small, so the fuzzer reaches the dropping of long lines

struct Split {
    std::vector<std::string> lines;
    std::size_t oversize = 0;
    bool operator==(const Split&) const = default;
};

Split split(std::string_view bytes, std::size_t piece) {
    Split out;
    ConnectorLineSplitter splitter(kLimit);
    while (!bytes.empty()) {
        auto part = bytes.substr(0, piece);
        bytes.remove_prefix(part.size());
        splitter.feed(
            part, [&](std::string_view line) { out.lines.emplace_back(line); }, [&] { ++out.oversize; });
    }
    return out;
}

void check_line(std::string_view text) {
    auto line = decode_connector_line(text);
    if (!line) {
        fuzz::require(!line.error().empty(), "a refused line has a message");
        return;
    }
    if (auto* event = std::get_if<ConnectorEventLine>(&*line)) {
        fuzz::require(event->event.source == "tiktok", "an accepted event is TikTok's");
    } else if (auto* status = std::get_if<ConnectorStatusLine>(&*line)) {
        fuzz::require(status->state == "connecting" || status->state == "connected", "a known state");
        fuzz::require(!status->room_id || status->room_id->size() <= 64, "the room id is cut");
        fuzz::require(!status->diagnostic || status->diagnostic->size() <= 500, "the diagnostic is cut");
    } else if (auto* error = std::get_if<ConnectorErrorLine>(&*line)) {
        fuzz::require(error->error.starts_with("TikTok: ") && error->error.size() <= 8 + 300, "the error is cut");
    } else {
        std::string_view rest = text;
        if (rest.ends_with('\r')) rest.remove_suffix(1);
        fuzz::require(rest.empty(), "only an empty line is blank");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const auto bytes = fuzz::text_of(data + 1, size - 1);

    const Split whole = split(bytes, bytes.size() + 1);
    fuzz::require(split(bytes, piece) == whole, "the lines do not depend on how the bytes arrive");
    for (const auto& line : whole.lines) {
        fuzz::require(line.size() <= kLimit && line.find('\n') == std::string::npos, "a line is within the limit");
        check_line(line);
    }
    // Every line the splitter gives is decoded above; a whole input as one line is tried as well.
    check_line(bytes);

    const std::string cut(cut_utf8(bytes, {.bytes = piece}));
    fuzz::require(bytes.starts_with(cut) && cut.size() <= piece, "a cut text is a prefix within the count");
    // A cut ends before a character's first byte (or is empty when no such byte is in reach).
    fuzz::require(cut.empty() || cut.size() == bytes.size() || (static_cast<unsigned char>(bytes[cut.size()]) & 0xC0) != 0x80,
                  "a cut never splits a character");
    return 0;
}
