#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>

#include "backend/core_backend.hpp"
#include "json/reader.hpp"
#include "store/store.hpp"

namespace vornalith {
namespace {

namespace fs = std::filesystem;

std::uint16_t free_port() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

// Waits for the one reply of an operation.
struct ReplyBox {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<Result<std::string>> reply;

    AppBackend::Reply sink() {
        return [this](Result<std::string> r) {
            std::lock_guard lock(mutex);
            reply.emplace(std::move(r));
            ready.notify_all();
        };
    }
    Result<std::string> wait() {
        std::unique_lock lock(mutex);
        ready.wait_for(lock, std::chrono::seconds(20), [&] { return reply.has_value(); });
        if (!reply) return fail("no reply");
        return *reply;
    }
};

// One core for the whole suite, as in the application.
CoreBackend& backend() {
    static CoreBackend* instance = [] {
        auto dir = fs::temp_directory_path() / ("vornalith-backend-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        {
            auto store = open_store((dir / "vornalith.db").string());
            EXPECT_TRUE(store);
            EXPECT_TRUE((*store)->set_setting_text("overlay.port", std::to_string(free_port())));
        }
        auto* b = new CoreBackend(std::make_shared<MemorySecretStore>());
        auto started = b->start(BackendStartup{dir, {}});
        EXPECT_TRUE(started) << (started ? "" : started.error());
        return b;
    }();
    return *instance;
}

Result<std::string> call(std::string op, std::string input) {
    ReplyBox box;
    backend().app_command(std::move(op), std::move(input), box.sink());
    return box.wait();
}

TEST(CoreBackend, AnswersOperationsThroughTheRealCore) {
    auto snapshot = call("snapshot", "{}");
    ASSERT_TRUE(snapshot) << snapshot.error();
    auto value = json::parse_json(*snapshot);
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)["overlay_port"], backend().core()->overlay.port);

    auto unknown = call("nope", "{}");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Operación no permitida");
}

TEST(CoreBackend, ForwardsBusMessagesInOrder) {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> seen;
    backend().subscribe_events([&](std::string message) {
        std::lock_guard lock(mutex);
        seen.push_back(std::move(message));
        arrived.notify_all();
    });
    backend().core()->events().publish(bus::overlay_updated("a"));
    backend().core()->events().publish(bus::data_changed());
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, std::chrono::seconds(10), [&] { return seen.size() >= 2; });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], R"({"id":"a","type":"overlay.updated"})");
    EXPECT_EQ(seen[1], R"({"type":"data.changed"})");
}

TEST(CoreBackend, PreferencesReadBackAsStored) {
    auto none = backend().load_preferences();
    ASSERT_TRUE(none);
    ASSERT_TRUE(backend().core()->store().save_preferences(Json{{"close_to_tray", false}}));
    auto stored = backend().load_preferences();
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ(**stored, R"({"close_to_tray":false})");
}

}  // namespace
}  // namespace vornalith
