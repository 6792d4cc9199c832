#pragma once
// The local speech engine of this machine: libespeak-ng rendering into memory. espeak-ng keeps
// its state in the process, so there is one engine for the process and every call into the
// library is made under one lock.
#include <memory>
#include <string>
#include <string_view>

#include "voice/speech_platform.hpp"

namespace vornalith {

// The process's espeak-ng engine (made on first use, never destroyed).
std::shared_ptr<SpeechPlatform> espeak_platform();

// What the engine is given to speak: the text with every control character that is not white space
// (U+0000..U+001F, U+007F..U+009F) replaced by a blank, so that nothing in it reaches espeak-ng as
// an embedded command (U+0001 starts one whatever the flags). Synthesis runs without the SSML and
// phoneme-input flags, so "<", "&" and "[[" are read as written.
std::string espeak_plain_text(std::string_view text);

// espeak-ng's language names ("en-us", "vi-vn-x-central") in the usual tag casing ("en-US",
// "vi-VN-x-central"): the first subtag lower case, two-letter subtags upper case, four-letter ones
// capitalised, everything after a one-letter subtag lower case.
std::string language_tag_casing(std::string_view tag);

}  // namespace vornalith
