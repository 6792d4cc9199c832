#include "voice/espeak_platform.hpp"

#include <dlfcn.h>
#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "json/checks.hpp"
#include "voice/local_speech.hpp"
#include "voice/wav.hpp"

namespace vornalith {

namespace {

// libespeak-ng, loaded when the engine is first used: it and its audio libraries stay out of the
// program's start-up and memory until the local voice speaks or lists its voices.
struct EspeakLibrary {
    decltype(&espeak_ng_InitializePath) InitializePath = nullptr;
    decltype(&espeak_ng_Initialize) Initialize = nullptr;
    decltype(&espeak_ng_ClearErrorContext) ClearErrorContext = nullptr;
    decltype(&espeak_ng_InitializeOutput) InitializeOutput = nullptr;
    decltype(&espeak_ng_GetSampleRate) GetSampleRate = nullptr;
    decltype(&espeak_ng_GetStatusCodeMessage) GetStatusCodeMessage = nullptr;
    decltype(&espeak_ng_SetVoiceByName) SetVoiceByName = nullptr;
    decltype(&espeak_ng_Synthesize) Synthesize = nullptr;
    decltype(&espeak_GetCurrentVoice) GetCurrentVoice = nullptr;
    decltype(&espeak_SetSynthCallback) SetSynthCallback = nullptr;
    decltype(&espeak_ListVoices) ListVoices = nullptr;
};

constexpr char kEspeakLibraryName[] = "libespeak-ng.so.1";

// Every entry point, or nothing when the library or one of them is missing. Never unloaded.
std::optional<EspeakLibrary> load_espeak_library() {
    void* handle = dlopen(kEspeakLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::nullopt;
    EspeakLibrary lib;
    bool complete = true;
    auto resolve = [&](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(handle, name));
        complete = complete && entry != nullptr;
    };
    resolve(lib.InitializePath, "espeak_ng_InitializePath");
    resolve(lib.Initialize, "espeak_ng_Initialize");
    resolve(lib.ClearErrorContext, "espeak_ng_ClearErrorContext");
    resolve(lib.InitializeOutput, "espeak_ng_InitializeOutput");
    resolve(lib.GetSampleRate, "espeak_ng_GetSampleRate");
    resolve(lib.GetStatusCodeMessage, "espeak_ng_GetStatusCodeMessage");
    resolve(lib.SetVoiceByName, "espeak_ng_SetVoiceByName");
    resolve(lib.Synthesize, "espeak_ng_Synthesize");
    resolve(lib.GetCurrentVoice, "espeak_GetCurrentVoice");
    resolve(lib.SetSynthCallback, "espeak_SetSynthCallback");
    resolve(lib.ListVoices, "espeak_ListVoices");
    if (!complete) return std::nullopt;
    return lib;
}

// The text of an espeak-ng status: its message and the code, "message (0x0000000A)".
std::string status_text(const EspeakLibrary& espeak, espeak_ng_STATUS status) {
    char message[512] = {};
    espeak.GetStatusCodeMessage(status, message, sizeof message);
    std::string text(message);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
        text.pop_back();
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
    return text.empty() ? std::string(code) : text + " (" + code + ")";
}

// Where the synthesis callback puts the samples of the running synthesis: straight after the
// room for the WAV header, little-endian, so the finished buffer is the file.
struct Capture {
    std::string wav;
    std::size_t limit = 0;  // the file's largest size; a synthesis that would pass it is stopped
    bool overflow = false;
    SpeechDeadline deadline = SpeechDeadline::max();  // a synthesis still running then is stopped
    bool late = false;
};

// The capture of the synthesis running now; set and cleared under the engine's lock, so the
// callback, which espeak-ng calls on the synthesising thread, always sees the right one.
Capture* running_capture = nullptr;

void append_samples(std::string& out, const short* samples, int count) {
    if constexpr (std::endian::native == std::endian::little) {
        out.append(reinterpret_cast<const char*>(samples), std::size_t(count) * 2);
    } else {
        for (int i = 0; i < count; ++i) {
            const auto v = static_cast<std::uint16_t>(samples[i]);
            out.push_back(char(v & 0xFF));
            out.push_back(char(v >> 8));
        }
    }
}

int collect_samples(short* wav, int count, espeak_EVENT*) {
    Capture* capture = running_capture;
    if (!capture || !wav || count <= 0) return 0;
    if (capture->wav.size() + std::size_t(count) * 2 > capture->limit) {
        capture->overflow = true;
        return 1;  // stops the synthesis: the clip is already too long
    }
    if (std::chrono::steady_clock::now() >= capture->deadline) {
        capture->late = true;
        return 1;  // stops the synthesis: its time is up
    }
    append_samples(capture->wav, wav, count);
    return 0;
}

class EspeakPlatform final : public SpeechPlatform {
public:
    Status start() override {
        std::lock_guard lock(mutex_);
        return start_locked();
    }

    Result<std::vector<PlatformVoice>> voices(bool fresh) override {
        std::lock_guard lock(mutex_);
        VORNALITH_TRY_STATUS(start_locked());
        // Listing reads every voice file again (tens of milliseconds), so a synthesis uses the list
        // of the last look; the catalogue looks again.
        if (fresh || !voices_) voices_ = list_locked();
        return *voices_;
    }

    Result<SpokenClip> speak(const PlatformVoice& voice, std::string_view text, SpeechDeadline deadline) override {
        std::lock_guard lock(mutex_);
        VORNALITH_TRY_STATUS(start_locked());
        if (current_voice_ != voice.id) {
            current_voice_.clear();
            const espeak_ng_STATUS set = lib_->SetVoiceByName(voice.id.c_str());
            if (set != ENS_OK) return fail(status_text(*lib_, set));
            current_voice_ = voice.id;
        }
        const espeak_VOICE* current = lib_->GetCurrentVoice();
        SpokenClip clip;
        clip.name = current && current->name && *current->name ? current->name : voice.name;
        clip.lang = voice.lang;

        const std::string plain = espeak_plain_text(text);
        Capture capture;
        capture.wav.reserve(last_size_);
        capture.wav.resize(kWavHeaderBytes);
        capture.limit = kLocalClipMaxBytes;
        capture.deadline = deadline;
        lib_->SetSynthCallback(collect_samples);
        running_capture = &capture;
        const espeak_ng_STATUS spoken = lib_->Synthesize(plain.c_str(), plain.size() + 1, 0, POS_CHARACTER, 0,
                                                         espeakCHARS_UTF8, nullptr, nullptr);
        running_capture = nullptr;
        // A clip stopped for its length would be cut short: it fails as too long.
        if (capture.overflow) return fail(std::string(voice_text::kAudioLimits));
        if (capture.late) return fail(std::string(voice_text::kLocalTimeout));
        if (spoken != ENS_OK) return fail(std::string(voice_text::kSynthesisFailed));
        const std::string header = wav_header(capture.wav.size() - kWavHeaderBytes, sample_rate_);
        capture.wav.replace(0, kWavHeaderBytes, header);
        last_size_ = std::min(capture.wav.size(), kLocalClipMaxBytes);
        clip.wav = std::move(capture.wav);
        return clip;
    }

private:
    Status start_locked() {
        if (!started_) {
            started_.emplace(initialise());
        }
        return *started_;
    }

    Status initialise() {
        lib_ = load_espeak_library();
        if (!lib_) return fail(std::string(voice_text::kEngineStart));
        lib_->InitializePath(nullptr);
        espeak_ng_ERROR_CONTEXT context = nullptr;
        espeak_ng_STATUS status = lib_->Initialize(&context);
        if (context) lib_->ClearErrorContext(&context);
        if (status != ENS_OK) return fail(status_text(*lib_, status));
        status = lib_->InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
        if (status != ENS_OK) return fail(status_text(*lib_, status));
        const int rate = lib_->GetSampleRate();
        sample_rate_ = rate > 0 ? std::uint32_t(rate) : 22050;
        return {};
    }

    std::vector<PlatformVoice> list_locked() {
        std::vector<PlatformVoice> out;
        const espeak_VOICE** list = lib_->ListVoices(nullptr);
        for (std::size_t i = 0; list && list[i]; ++i) {
            const espeak_VOICE* v = list[i];
            if (!v->identifier) continue;
            // `languages` is a list of (priority byte, name, NUL); the first name is the voice's.
            const char* lang = v->languages && *v->languages ? v->languages + 1 : "";
            out.push_back(PlatformVoice{v->identifier, v->name ? v->name : v->identifier, language_tag_casing(lang)});
        }
        return out;
    }

    std::mutex mutex_;
    std::optional<EspeakLibrary> lib_;  // set by a successful start
    std::optional<Status> started_;
    std::optional<std::vector<PlatformVoice>> voices_;
    std::uint32_t sample_rate_ = 22050;
    std::string current_voice_;  // the voice espeak-ng was last set to
    std::size_t last_size_ = 0;  // the last clip's size, room to reserve for the next one
};

}  // namespace

std::string espeak_plain_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = next_code_point(text, i);
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if (control && !is_white_space(c)) out.push_back(' ');
        else out.append(text.substr(start, i - start));
    }
    return out;
}

std::string language_tag_casing(std::string_view tag) {
    std::string out;
    out.reserve(tag.size());
    bool first = true;
    bool after_singleton = false;
    std::size_t at = 0;
    while (at <= tag.size()) {
        std::size_t end = tag.find('-', at);
        if (end == std::string_view::npos) end = tag.size();
        std::string part(tag.substr(at, end - at));
        for (char& c : part) c = ascii_lower(c);
        if (!first && !after_singleton) {
            if (part.size() == 2) {
                for (char& c : part) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
            } else if (part.size() == 4 && part[0] >= 'a' && part[0] <= 'z') {
                part[0] = char(part[0] - 'a' + 'A');
            }
        }
        if (!first && part.size() == 1) after_singleton = true;
        if (!first) out.push_back('-');
        out += part;
        first = false;
        at = end + 1;
    }
    return out;
}

std::shared_ptr<SpeechPlatform> espeak_platform() {
    static const std::shared_ptr<SpeechPlatform> platform = std::make_shared<EspeakPlatform>();
    return platform;
}

}  // namespace vornalith
