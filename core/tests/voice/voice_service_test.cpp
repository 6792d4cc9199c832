#include "voice/voice_service.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "runtime/runtime_fixture.hpp"
#include "voice/local_speech.hpp"
#include "voice/stub_platform.hpp"

namespace vornalith {
namespace {

using namespace std::chrono_literals;
using testing::StubPlatform;

class VoiceServiceTest : public testing::RuntimeTest {
protected:
    std::shared_ptr<StubPlatform> platform = [] {
        auto p = std::make_shared<StubPlatform>();
        p->table = {{"v-es", "Helena", "es-ES"}};
        return p;
    }();

    std::unique_ptr<VoiceService> service(std::chrono::milliseconds limit = 15s) {
        VoiceServiceOptions options;
        options.local_limit = limit;
        return std::make_unique<VoiceService>(runtime.blocking_pool(), platform, options);
    }
    Result<Json> render(VoiceService& voice, Json input) {
        return run([&]() { return voice.render(input); });
    }
    // A render as the application's operations run: on a task of the blocking pool. Also gives the
    // thread the task ran on.
    std::pair<Result<Json>, std::thread::id> render_as_operation(VoiceService& voice, Json input) {
        std::thread::id caller;
        std::optional<Result<Json>> out;
        asio::co_spawn(
            task_strand(runtime.blocking_executor()),
            [&]() -> Task<void> {
                caller = std::this_thread::get_id();
                out.emplace(co_await voice.render(input));
            },
            asio::use_future)
            .get();
        return {std::move(*out), caller};
    }
    // Starts a render without waiting for it.
    std::future<Result<Json>> start(VoiceService& voice, Json input) {
        return std::async(std::launch::async, [this, &voice, input] { return render(voice, input); });
    }
    // Renders until the engine is free again (the job gives its permit back just after it ends).
    Result<Json> render_when_free(VoiceService& voice, const Json& input) {
        for (int i = 0; i < 400; ++i) {
            auto result = render(voice, input);
            if (result || result.error() != voice_text::kLocalBusy) return result;
            std::this_thread::sleep_for(5ms);
        }
        return fail("still busy");
    }
};

const Json kHola = Json{{"text", "hola"}, {"lang", "es-ES"}};

TEST_F(VoiceServiceTest, RendersWithTheLocalEngineByDefault) {
    auto voice = service();
    auto result = render(*voice, kHola);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ((*result)["voice"], "Helena");
    EXPECT_EQ((*result)["mime"], "audio/wav");
    EXPECT_EQ(render(*voice, Json{{"text", ""}, {"lang", "es-ES"}}).error(),
              "La lectura debe tener entre 1 y 700 caracteres");
}

TEST_F(VoiceServiceTest, ASecondSynthesisIsRefusedAtOnceWhileOneRuns) {
    auto voice = service();
    platform->close();
    auto first = start(*voice, kHola);
    platform->wait_entered(1);
    EXPECT_EQ(render(*voice, kHola).error(), voice_text::kLocalBusy);
    EXPECT_EQ(platform->spoken().size(), 1u) << "the refused request reached no engine";
    platform->open();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(render_when_free(*voice, kHola));
}

TEST_F(VoiceServiceTest, TheTimeLimitAnswersWhileTheJobKeepsItsPermitUntilItEnds) {
    auto voice = service(100ms);
    platform->close();
    EXPECT_EQ(render(*voice, kHola).error(), voice_text::kLocalTimeout);
    EXPECT_EQ(platform->running(), 1) << "the job goes on";
    EXPECT_EQ(render(*voice, kHola).error(), voice_text::kLocalBusy);
    platform->open();
    auto after = render_when_free(*voice, kHola);
    EXPECT_TRUE(after) << after.error();
    EXPECT_EQ(platform->spoken().size(), 2u) << "the late result was dropped, the next job ran";
}

TEST_F(VoiceServiceTest, AsAnOperationTheSynthesisRunsOnItsOwnThreadAndStopsAtTheLimit) {
    auto voice = service(100ms);
    auto [result, caller] = render_as_operation(*voice, kHola);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(platform->speaking_thread(), caller) << "no hop to another thread";

    // The engine stops at the limit (the stub, like espeak-ng, looks at the deadline while it speaks).
    platform->honour_deadline = true;
    platform->close();
    EXPECT_EQ(render_as_operation(*voice, kHola).first.error(), voice_text::kLocalTimeout);
    EXPECT_EQ(platform->running(), 0);
    platform->open();
    EXPECT_TRUE(render_as_operation(*voice, kHola).first) << "the engine is free at once";

    platform->throw_in_speak = true;
    EXPECT_EQ(render_as_operation(*voice, kHola).first.error(), voice_text::kJobLost);
    platform->throw_in_speak = false;
    EXPECT_TRUE(render_as_operation(*voice, kHola).first);
    auto catalog = run([&]() -> Task<Result<Json>> { co_return co_await voice->catalog(); });
    EXPECT_TRUE(catalog);
}

TEST_F(VoiceServiceTest, AFaultInsideTheJobIsReportedAndFreesTheEngine) {
    auto voice = service();
    platform->throw_in_speak = true;
    EXPECT_EQ(render(*voice, kHola).error(), voice_text::kJobLost);
    platform->throw_in_speak = false;
    EXPECT_TRUE(render_when_free(*voice, kHola));
}

TEST_F(VoiceServiceTest, TheCatalogueNeedsNoPermit) {
    auto voice = service();
    platform->close();
    auto first = start(*voice, kHola);
    platform->wait_entered(1);
    auto catalog = run([&]() { return voice->catalog(); });
    ASSERT_TRUE(catalog) << catalog.error();
    EXPECT_EQ(catalog->dump(), R"({"native":true,"voices":[{"id":"v-es","lang":"es-ES","name":"Helena"}]})");
    platform->open();
    EXPECT_TRUE(first.get());
}

}  // namespace
}  // namespace vornalith
