// The overlay operations of the command layer against a started core.
#include <gtest/gtest.h>

#include "app/core_runtime.hpp"
#include "app/started_core.hpp"
#include "ops/overlay_ops.hpp"
#include "overlay/overlay_url.hpp"
#include "overlay/overlay_test_server.hpp"
#include "secrets/secret_store.hpp"

namespace vornalith::testing {
namespace {

// Calls the overlay operation functions directly with a port, store and bus, without the operation
// table. The core is a started one, so the last test can also fetch the overlay over HTTP.
class OverlayOps : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = start_core_on_free_port(shared_runtime(), std::make_shared<MemorySecretStore>(), dir.path());
        ASSERT_TRUE(started) << started.error();
        core = *started;
        // The document goes straight into the store and the subscription comes after it, so the
        // receiver starts with nothing to read.
        ASSERT_TRUE(core->store().save_document("overlays", parse(overlay_to_json(overlay_with(kUuid1, {})))));
        rx.emplace(core->events().subscribe());
    }

    // Asks the store each time, so after a rotation this and the URL built from it give the new
    // key.
    std::string key() { return *core->store().overlay_read_key(kUuid1); }
    std::string url() { return "http://127.0.0.1:" + std::to_string(core->overlay.port) + "/o/" + kUuid1 + "/" + key(); }

    // The bus messages published since the test started.
    std::vector<std::string> published() {
        // Reading takes the messages off the receiver, so a second call returns only what came
        // later. Only the type of each message is kept.
        std::vector<std::string> types;
        for (BusRead read = rx->try_recv(); read.is_message(); read = rx->try_recv())
            types.emplace_back(bus::type_of(read.message()));
        return types;
    }

    // The directory is declared first and so destroyed last, after the receiver and this fixture's
    // hold on the core.
    TempDir dir;
    std::shared_ptr<CoreRuntime> core;
    std::optional<BusReceiver> rx;
};

// The answer is the bare URL as a JSON string. Asking for it changes nothing, so nothing is
// published.
TEST_F(OverlayOps, UrlNamesTheLoopbackAddressThePortTheIdAndTheKey) {
    auto answer = overlay_url_operation(core->overlay.port, core->store(), Json{{"id", kUuid1}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, Json(url()));
    EXPECT_EQ(key().size(), 64u);
    EXPECT_TRUE(published().empty());
}

TEST_F(OverlayOps, InputAndStoreErrorsPassUnchanged) {
    // None of these values has a text under "id", and the three operations must all answer with
    // the same message, whether the input is null, a list, a number or an object.
    for (const Json& input : {Json(nullptr), Json::array(), Json(5), Json::object(), Json{{"id", 5}}}) {
        EXPECT_EQ(outcome(overlay_url_operation(core->overlay.port, core->store(), input)), "Falta el campo id") << input;
        EXPECT_EQ(outcome(overlay_open_operation(core->overlay.port, core->store(), core->events(), input, [](const std::string&) { return Status(); })),
                  "Falta el campo id");
        EXPECT_EQ(outcome(overlay_rotate_operation(core->store(), core->events(), input)), "Falta el campo id");
    }
    EXPECT_EQ(outcome(overlay_url_operation(core->overlay.port, core->store(), Json{{"id", kUuid2}})), "Documento no encontrado");
    // Rotation checks the form of the id, so "x" gives a different error from the unknown but
    // well-formed id above.
    EXPECT_EQ(outcome(overlay_rotate_operation(core->store(), core->events(), Json{{"id", "x"}})), "Identificador no válido");
    EXPECT_TRUE(published().empty());
}

TEST_F(OverlayOps, OpenAddsTheContentViewOnlyForTheJsonTrue) {
    struct Case {
        Json fit;
        bool content_view;
    } cases[] = {{true, true}, {false, false}, {"true", false}, {1, false}, {nullptr, false}};
    // Each round must publish exactly one message. Reading the bus at the end of a round also
    // empties it for the next.
    for (const auto& c : cases) {
        std::string opened;
        auto answer = overlay_open_operation(core->overlay.port, core->store(), core->events(), Json{{"id", kUuid1}, {"fit_content", c.fit}},
                                             [&](const std::string& target) {
                                                 opened = target;
                                                 return Status();
                                             });
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(*answer, (Json{{"ok", true}}));
        EXPECT_EQ(opened, c.content_view ? url() + "?view=content" : url()) << c.fit;
        EXPECT_EQ(published(), std::vector<std::string>{"data.changed"});
    }
    // Covers the field being absent, which the table above cannot express because it always sends
    // one.
    std::string opened;
    ASSERT_TRUE(overlay_open_operation(core->overlay.port, core->store(), core->events(), Json{{"id", kUuid1}}, [&](const std::string& target) {
        opened = target;
        return Status();
    }));
    EXPECT_EQ(opened, url());
}

// The error text is made up here, so finding it in the answer proves that it comes from the opener
// unchanged. The announcement must therefore wait until the opener has succeeded.
TEST_F(OverlayOps, AFailedOpenIsTheOpenersErrorAndPublishesNothing) {
    auto answer = overlay_open_operation(core->overlay.port, core->store(), core->events(), Json{{"id", kUuid1}},
                                         [](const std::string&) -> Status { return fail("sin navegador"); });
    EXPECT_EQ(outcome(answer), "sin navegador");
    EXPECT_TRUE(published().empty());
}

// The key is copied before the rotation because the helper reads the current one. The new key must
// differ, keep the length of 64 characters and be announced once.
TEST_F(OverlayOps, RotateGivesANewKeyAndTheOldUrlStopsWorking) {
    const std::string before = key();
    auto answer = overlay_rotate_operation(core->store(), core->events(), Json{{"id", kUuid1}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, (Json{{"ok", true}}));
    EXPECT_NE(key(), before);
    EXPECT_EQ(key().size(), 64u);
    EXPECT_EQ(published(), std::vector<std::string>{"data.changed"});
}

TEST_F(OverlayOps, StartedCoreServesTheOverlayAtItsUrl) {
    // The port is part of the host text, which serves both as the Host header and to measure how
    // much of the URL to cut off.
    const std::string host = "127.0.0.1:" + std::to_string(core->overlay.port);
    const std::string path = url().substr(std::string("http://").size() + host.size());
    auto reply = send_raw(core->overlay.port, "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(reply.status, 200u);
    ASSERT_TRUE(overlay_rotate_operation(core->store(), core->events(), Json{{"id", kUuid1}}));
    // The same request is sent again with the old key in its path. The running server must answer
    // 404 at once, without a restart, so a rotation takes effect on the next request.
    reply = send_raw(core->overlay.port, "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(reply.status, 404u);
}

}  // namespace
}  // namespace vornalith::testing
