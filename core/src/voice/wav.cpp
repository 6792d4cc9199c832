/*
 * Builds 16-bit mono PCM WAV files in memory and recognises the start of a WAV file. wav_file
 * writes the header, then the samples, through the same little-endian helpers.
 */
#include "voice/wav.hpp"

#include <limits>

namespace vornalith {

namespace {

void put_u16(std::string& out, std::uint16_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(char((v >> shift) & 0xFF));
}

// Saturates instead of wrapping, so an oversized length does not turn into a small one.
std::uint32_t clamp_u32(std::size_t v) {
    return v > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max() : std::uint32_t(v);
}

}  // namespace

std::string wav_header(std::size_t data_bytes, std::uint32_t sample_rate) {
    constexpr std::uint16_t channels = 1;
    constexpr std::uint16_t bits = 16;
    std::string out;
    out.reserve(kWavHeaderBytes);
    out += "RIFF";
    // The size leaves out "RIFF" and this field, 8 of the header's 44 bytes: 100 samples are 200
    // data bytes, giving 236.
    put_u32(out, clamp_u32(36 + data_bytes));
    out += "WAVEfmt ";
    put_u32(out, 16);  // the PCM format chunk's size
    put_u16(out, 1);   // PCM
    put_u16(out, channels);
    put_u32(out, sample_rate);
    put_u32(out, sample_rate * channels * (bits / 8));  // bytes a second
    put_u16(out, channels * (bits / 8));                // bytes a frame
    put_u16(out, bits);
    out += "data";
    put_u32(out, clamp_u32(data_bytes));
    return out;
}

std::string wav_file(std::span<const std::int16_t> samples, std::uint32_t sample_rate) {
    std::string out = wav_header(samples.size() * 2, sample_rate);
    out.reserve(kWavHeaderBytes + samples.size() * 2);
    // The cast keeps the two's complement bits: -1 is written as FF FF.
    for (std::int16_t s : samples) put_u16(out, static_cast<std::uint16_t>(s));
    return out;
}

bool has_wav_signature(std::string_view bytes) {
    // Bytes 4 to 7 hold the size and are not compared.
    return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WAVE";
}

}  // namespace vornalith
