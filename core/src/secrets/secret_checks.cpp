/*
 * Validates keys and values before a store uses them, and builds the entry name. Both checks rest
 * on utf16_length, which decodes strictly and counts units in the same pass.
 */
#include "secrets/secret_store.hpp"

#include <cstdint>

namespace vornalith {

std::string secret_target_name(std::string_view key) {
    std::string name;
    name.reserve(key.size() + 1 + kSecretService.size());
    name.append(key).append(".").append(kSecretService);
    return name;
}

std::optional<std::size_t> utf16_length(std::string_view utf8) {
    std::size_t units = 0;
    std::size_t i = 0;
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(utf8[at]); };
    while (i < utf8.size()) {
        const std::uint8_t lead = byte(i);
        std::size_t len;
        std::uint32_t cp;
        if (lead < 0x80) {
            len = 1;
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            len = 2;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            len = 3;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            len = 4;
            cp = lead & 0x07;
        } else {
            return std::nullopt;
        }
        // A character cut off at the end of the text is refused here, before the loop below could
        // read past it.
        if (i + len > utf8.size()) return std::nullopt;
        for (std::size_t k = 1; k < len; ++k) {
            const std::uint8_t next = byte(i + k);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            // Each continuation byte adds six bits: for E2 82 AC, cp goes from 0x2 to 0x82 to
            // 0x20AC, which counts as one unit.
            cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr std::uint32_t kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
        // The minimum is looked up by byte length: C0 80 decodes to 0, below the 0x80 a two-byte
        // form must reach, so it is refused.
        if (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        units += cp >= 0x10000 ? 2 : 1;
        i += len;
    }
    return units;
}

Status check_secret_key(std::string_view key) {
    // The entry's user name is the key and its name is key + "." + service; the same limits hold
    // everywhere so that a key that works here works on every platform.
    if (key.size() > kSecretMaxKeyBytes) return fail("Clave del almacén seguro demasiado larga");
    const std::size_t target = key.size() + 1 + kSecretService.size();
    if (target > kSecretMaxTargetBytes) return fail("Clave del almacén seguro demasiado larga");
    if (!utf16_length(key)) return fail("Clave del almacén seguro no válida");
    return {};
}

Status check_secret_value(std::string_view value) {
    const auto units = utf16_length(value);
    // Malformed and over-long text share one message. An empty value has zero units and passes.
    if (!units || *units > kSecretMaxValueUtf16Units) return fail(std::string(kSecretWriteFailed));
    return {};
}

}  // namespace vornalith
