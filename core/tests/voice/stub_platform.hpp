#pragma once
// A scripted speech engine: a voice table, the file it "speaks", and a gate that holds a synthesis
// until the test opens it.
#include "voice/local_speech.hpp"
#include "voice/speech_platform.hpp"
#include "voice/wav.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vornalith::testing {

class StubPlatform final : public SpeechPlatform {
public:
    std::vector<PlatformVoice> table;
    Status started;
    std::string wav = wav_file(std::vector<std::int16_t>(8, 0), 22050);
    bool throw_in_speak = false;
    // Whether a synthesis held at the gate gives up at its deadline, as espeak-ng does, or waits on
    // past it, as an engine that hangs would.
    bool honour_deadline = false;

    Status start() override { return started; }
    Result<std::vector<PlatformVoice>> voices(bool) override { return table; }
    Result<SpokenClip> speak(const PlatformVoice& voice, std::string_view text, SpeechDeadline deadline) override {
        {
            std::unique_lock lock(mutex_);
            spoken_.push_back(std::string(text));
            speaking_thread_ = std::this_thread::get_id();
            ++running_;
            entered_.notify_all();
            const bool opened = honour_deadline ? gate_.wait_until(lock, deadline, [&] { return open_; })
                                                : (gate_.wait(lock, [&] { return open_; }), true);
            --running_;
            if (!opened) return fail(std::string(voice_text::kLocalTimeout));
        }
        if (throw_in_speak) throw std::runtime_error("engine fault");
        return SpokenClip{wav, voice.name, voice.lang};
    }

    // Syntheses wait in speak() until open() (they pass at once when the gate is open).
    void close() { std::lock_guard lock(mutex_); open_ = false; }
    void open() { std::lock_guard lock(mutex_); open_ = true; gate_.notify_all(); }
    void wait_entered(std::size_t count) {
        std::unique_lock lock(mutex_);
        entered_.wait(lock, [&] { return spoken_.size() >= count; });
    }
    int running() { std::lock_guard lock(mutex_); return running_; }
    std::vector<std::string> spoken() { std::lock_guard lock(mutex_); return spoken_; }
    std::thread::id speaking_thread() { std::lock_guard lock(mutex_); return speaking_thread_; }

private:
    std::mutex mutex_;
    std::condition_variable gate_, entered_;
    bool open_ = true;
    int running_ = 0;
    std::vector<std::string> spoken_;
    std::thread::id speaking_thread_;
};

}  // namespace vornalith::testing
