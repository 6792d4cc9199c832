// "voice.render" of a 200-character sentence with the local voice (espeak-ng), as the operation
// runs it (a task on the blocking pool, as the application runs every operation; request checks,
// the permit, the time limit, the WAV file and its Base64 in the result), against espeak-ng's own
// synthesis of the same text with the same voice into memory. Prints the ratio of the two rates
// measured in this run.
#include <benchmark/benchmark.h>
#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <optional>
#include <string>
#include <vector>

#include "rate_ratios.hpp"
#include "runtime/runtime.hpp"
#include "voice/espeak_platform.hpp"
#include "voice/voice_service.hpp"

namespace {

// 200 characters of chat-like Spanish.
const std::string kSentence = [] {
    std::string text =
        "Hola a todos y bienvenidos al directo de esta noche, hoy vamos a jugar un buen rato, "
        "responder preguntas del chat y repasar las mejores jugadas de la semana con la comunidad entera.";
    text.resize(200, '.');
    return text;
}();
constexpr const char* kVoiceId = "roa/es";

vornalith::Runtime& runtime() {
    static vornalith::Runtime* rt = new vornalith::Runtime(vornalith::Runtime::Options{2, 2, "bench"});
    return *rt;
}

void BM_VoiceRender(benchmark::State& state) {
    vornalith::VoiceService voice(runtime().blocking_pool(), vornalith::espeak_platform());
    const vornalith::Json input = {{"text", kSentence}, {"lang", "es-ES"}, {"voice_id", kVoiceId}};
    for (auto _ : state) {
        std::optional<vornalith::Result<vornalith::Json>> result;
        boost::asio::co_spawn(
            vornalith::task_strand(runtime().blocking_executor()),
            [&]() -> vornalith::Task<void> { result.emplace(co_await voice.render(input)); }, boost::asio::use_future)
            .get();
        if (!*result) state.SkipWithError(result->error().c_str());
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}

std::vector<short> raw_samples;
int collect(short* wav, int count, espeak_EVENT*) {
    if (wav && count > 0) raw_samples.insert(raw_samples.end(), wav, wav + count);
    return 0;
}

// The engine alone: the voice chosen once, then one synchronous synthesis into memory per round.
void BM_RawEspeakSynthesis(benchmark::State& state) {
    if (!vornalith::espeak_platform()->start()) state.SkipWithError("espeak-ng did not start");
    espeak_SetSynthCallback(collect);
    if (espeak_ng_SetVoiceByName(kVoiceId) != ENS_OK) state.SkipWithError("no voice");
    for (auto _ : state) {
        raw_samples.clear();
        if (espeak_ng_Synthesize(kSentence.c_str(), kSentence.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                 nullptr, nullptr) != ENS_OK)
            state.SkipWithError("synthesis failed");
        benchmark::DoNotOptimize(raw_samples.data());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_VoiceRender)->UseRealTime()->Repetitions(16)->ReportAggregatesOnly(true);
BENCHMARK(BM_RawEspeakSynthesis)->UseRealTime()->Repetitions(16)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return vornalith::bench::run_rate_ratio(argc, argv, "BM_VoiceRender", "BM_RawEspeakSynthesis",
                                            "voice.render / raw espeak-ng synthesis", 0.90);
}
