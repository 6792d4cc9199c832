#pragma once
// Canonical RIFF/WAVE files of 16-bit mono PCM, made in memory.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vornalith {

inline constexpr std::size_t kWavHeaderBytes = 44;

// A 44-byte header ("RIFF", size, "WAVE", a PCM "fmt " chunk, "data", size) followed by the
// samples, little-endian.
std::string wav_file(std::span<const std::int16_t> samples, std::uint32_t sample_rate);

// The 44-byte header of a file whose sample data holds `data_bytes` bytes.
std::string wav_header(std::size_t data_bytes, std::uint32_t sample_rate);

// Begins with "RIFF" and holds "WAVE" at offsets 8 to 11.
bool has_wav_signature(std::string_view bytes);

}  // namespace vornalith
