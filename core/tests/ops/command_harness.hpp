#pragma once
// Calls operations the way the page does: an op name and the input as JSON text in, a JSON value
// or an error text out, against a real store in a temporary directory and a real bus whose
// messages the test reads back.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "temp_dir.hpp"
#include "ops/dispatch.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "app/core_runtime.hpp"
#include "app/started_core.hpp"
#include "runtime/event_bus.hpp"
#include "runtime/runtime.hpp"
#include "secrets/secret_store.hpp"
#include "store/store.hpp"

namespace vornalith::testing {

inline constexpr const char* kUuid1 = "8d3c6a52-1f0e-4c2b-9a7d-3e5f6a7b8c9d";
inline constexpr const char* kUuid2 = "0f1e2d3c-4b5a-4968-8776-655443322110";
inline constexpr const char* kUuid3 = "11111111-2222-4333-8444-555555555555";

inline Json parse(std::string_view text) {
    auto value = json::parse_json(text);
    EXPECT_TRUE(value) << value.error() << " in " << text;
    return value ? *value : Json();
}

// The error text of a failed call, or "ok: " and the reply's compact text.
inline std::string outcome(const Result<Json>& result) {
    return result ? "ok: " + json::write(*result) : result.error();
}

// A started core over a fresh data directory, as the shell starts it.
class CommandTest : public ::testing::Test {
protected:
    CommandTest() {
        auto core = start_core_on_free_port(shared_runtime(), std::make_shared<MemorySecretStore>(), dir_.path());
        if (!core) {
            ADD_FAILURE() << core.error();
            return;
        }
        core_ = *core;
        receiver_.emplace(core_->events().subscribe());
    }

    ~CommandTest() override {
        if (!core_) return;
        disconnect_all(*core_);
        core_->overlay.stop.cancel();
    }

    // One runtime for the whole test program, never destroyed: like the application, which ends
    // without tearing down the tasks the core started.
    static Runtime& shared_runtime() {
        static Runtime* runtime = new Runtime(Runtime::Options{2, 1, "commands-test"});
        return *runtime;
    }

    // One call of `app_command` with the input given as JSON text.
    Result<Json> call(std::string_view op, std::string_view input_text = "{}") {
        return call_value(op, parse(input_text));
    }

    // The call as the command entry makes it: a task of its own on the core's runtime.
    Result<Json> call_value(std::string_view op, Json input) {
        if (!core_) return fail("the core did not start");
        std::promise<Result<Json>> reply;
        auto done = reply.get_future();
        boost::asio::co_spawn(
            shared_runtime().executor(),
            [&]() -> Task<void> { reply.set_value(co_await dispatch_app_command(*core_, op, std::move(input))); },
            boost::asio::detached);
        return done.get();
    }

    // The messages published since the last look, in order.
    std::vector<Json> published() {
        std::vector<Json> messages;
        if (!receiver_) return messages;
        for (auto read = receiver_->try_recv(); read.is_message(); read = receiver_->try_recv())
            messages.push_back(read.message());
        return messages;
    }

    // The same, as compact texts, which compare readably in assertions.
    std::vector<std::string> published_texts() {
        std::vector<std::string> texts;
        for (const Json& message : published()) texts.push_back(json::write(message));
        return texts;
    }

    Store& store() { return core_->store(); }

    TempDir dir_;
    std::shared_ptr<CoreRuntime> core_;
    std::optional<BusReceiver> receiver_;
};

inline const std::vector<std::string> kDataChangedOnly = {R"({"type":"data.changed"})"};

inline std::string overlay_updated(std::string_view id) {
    return R"({"id":")" + std::string(id) + R"(","type":"overlay.updated"})";
}

// Valid documents of each bucket, as the page writes them.
inline std::string alert_json(std::string_view id, std::string_view name = "Seguidor") {
    return R"({"id":")" + std::string(id) + R"(","name":")" + std::string(name) +
           R"(","enabled":true,"kind":"follow","text":"¡Gracias {user}!","color":"#A393E8",)"
           R"("duration_ms":5000,"cooldown_secs":0,"priority":5,"volume":0.8,"sound_id":null,)"
           R"("image_id":null,"min_value":0})";
}

inline std::string rule_json(std::string_view id, std::string_view name = "Regla") {
    return R"({"id":")" + std::string(id) + R"(","name":")" + std::string(name) +
           R"(","enabled":true,"kind":"chat","priority":1,"cooldown_secs":0,"conditions":[],)"
           R"("actions":[{"type":"log","message":"hola"}]})";
}

inline std::string overlay_json(std::string_view id, std::string_view name = "Escena") {
    return R"({"id":")" + std::string(id) + R"(","name":")" + std::string(name) +
           R"(","width":1920,"height":1080,"elements":[{"id":")" + std::string(kUuid3) +
           R"(","kind":"text","x":0,"y":0,"width":200,"height":50,"text":"{user}","color":"#FFFFFF",)"
           R"("background":"#000000","font_size":32,"value":0,"goal":0,"asset_id":null,"animation":"none",)"
           R"("duration_secs":0}]})";
}

}  // namespace vornalith::testing
