#pragma once
// The texts of the online voice: how a reading is cut into the chunks that are fetched one by one,
// and the request URL of one chunk.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace vornalith {

// The most UTF-16 code units one online-voice request carries.
inline constexpr std::size_t kSpeechChunkUnits = 200;

// The length of valid UTF-8 text in UTF-16 code units (a character outside the Basic Multilingual
// Plane counts two).
std::size_t utf16_units(std::string_view text);

// Cuts `text` (valid UTF-8) into chunks of at most 200 UTF-16 code units, in order. A chunk that
// would overflow is cut where its last white-space character begins, when that is not its first
// byte and the rest from there plus the next character fits; otherwise at its end. Nothing is
// trimmed or dropped: the chunks joined give the text back, and an empty text gives no chunk. Cuts
// fall between characters only, so no UTF-8 sequence or surrogate pair is ever split.
std::vector<std::string> split_speech_chunks(std::string_view text);

// "<origin>/translate_tts?ie=UTF-8&q=<chunk>&tl=<lang>&total=1&idx=0&textlen=<units>&client=tw-ob
// &prev=input&ttsspeed=1", each value in the www-form encoding the endpoint reads. Fails with the URL parser's text when the base URL does not parse.
Result<std::string> online_voice_url(std::string_view origin, std::string_view chunk, std::string_view lang);

}  // namespace vornalith
