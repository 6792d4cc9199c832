/*
 * Cuts a reading into chunks measured in UTF-16 units and builds the request URL of one chunk.
 * Both work on UTF-8 bytes but count through units_of, so the textlen a URL states uses the same
 * measure as the cut.
 */
#include "voice/speech_text.hpp"

#include "json/checks.hpp"
#include "net/url.hpp"

namespace vornalith {

namespace {

std::size_t units_of(char32_t c) { return c > 0xFFFF ? 2 : 1; }

}  // namespace

std::size_t utf16_units(std::string_view text) {
    std::size_t units = 0;
    // next_code_point moves i past the character it reads, so the loop has no step of its own.
    for (std::size_t i = 0; i < text.size();) units += units_of(next_code_point(text, i));
    return units;
}

std::vector<std::string> split_speech_chunks(std::string_view text) {
    constexpr std::size_t npos = std::string::npos;
    std::vector<std::string> chunks;
    std::string current;
    std::size_t current_units = 0;
    std::size_t last_space = npos;  // byte where the chunk's last white-space character begins
    // Units from that white space to the chunk's end, itself included, since it opens the next
    // chunk after a cut.
    std::size_t units_from_space = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = next_code_point(text, i);
        const std::size_t units = units_of(c);
        if (!current.empty() && current_units + units > kSpeechChunkUnits) {
            // 150 letters, a space and 60 letters overflow at the 50th letter after the space: the
            // 150 letters go out, and the space with 49 letters stays as 50 units. A space at byte
            // 0 is no use, as cutting there would give an empty chunk.
            if (last_space != npos && last_space != 0 && units_from_space + units <= kSpeechChunkUnits) {
                chunks.push_back(current.substr(0, last_space));
                current.erase(0, last_space);
                current_units = units_from_space;
                last_space = 0;  // the white space that now opens the chunk is still its last
            } else {
                chunks.push_back(std::move(current));
                current.clear();
                current_units = 0;
                last_space = npos;
                units_from_space = 0;
            }
        }
        // Runs after any cut, so the offset is measured in the chunk that will hold this
        // character.
        if (is_white_space(c)) {
            last_space = current.size();
            units_from_space = units;
        } else if (last_space != npos) {
            units_from_space += units;
        }
        current.append(text.substr(start, i - start));
        current_units += units;
    }
    if (!current.empty()) chunks.push_back(std::move(current));
    return chunks;
}

Result<std::string> online_voice_url(std::string_view origin, std::string_view chunk, std::string_view lang) {
    // Trailing slashes go first, so an origin written with or without one gives the same path.
    std::string url(origin);
    while (!url.empty() && url.back() == '/') url.pop_back();
    url += "/translate_tts";
    VORNALITH_TRY_STATUS(parse_net_url(url));
    const std::pair<std::string_view, std::string> pairs[] = {
        {"ie", "UTF-8"},   {"q", std::string(chunk)}, {"tl", std::string(lang)},
        {"total", "1"},    {"idx", "0"},              {"textlen", std::to_string(utf16_units(chunk))},
        {"client", "tw-ob"}, {"prev", "input"},       {"ttsspeed", "1"},
    };
    char separator = '?';
    for (const auto& [name, value] : pairs) {
        url.push_back(separator);
        url.append(name).push_back('=');
        url += www_form_encode(value);
        separator = '&';
    }
    return url;
}

}  // namespace vornalith
