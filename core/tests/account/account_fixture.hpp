#pragma once
// An account client against the loopback TLS fake as the backend, with its secrets in memory and a
// clock the test moves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "account/account_client.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "net/fakes/loopback_tls_server.hpp"
#include "runtime/clock.hpp"
#include "runtime/runtime.hpp"
#include "secrets/secret_store.hpp"

namespace vornalith::testing {

inline constexpr std::int64_t kStartMs = 1'767'139'200'000;

inline Json parse(std::string_view text) {
    auto value = json::parse_json(text);
    EXPECT_TRUE(value) << (value ? "" : value.error()) << " in " << text;
    return value ? *value : Json();
}

// The error text of a failed call, or "ok: " and the reply's compact text.
inline std::string outcome(const Result<Json>& result) {
    return result ? "ok: " + json::write(*result) : result.error();
}

// One runtime for the whole test program, never destroyed, like the application's.
inline Runtime& test_runtime() {
    static Runtime* runtime = new Runtime(Runtime::Options{2, 1, "account-test"});
    return *runtime;
}

// The stored session, or "(none)".
inline std::string stored_session(SecretStore& secrets) {
    auto read = secrets.get_secret(secret_keys::kAccountSession);
    if (!read) return "(error) " + read.error();
    return *read ? std::string((*read)->view()) : "(none)";
}

// An origin where nothing listens: a fake started and stopped again.
inline std::string closed_origin() {
    std::string origin;
    {
        net_testing::LoopbackTlsServer gone;
        origin = gone.origin();
    }
    return origin;
}

}  // namespace vornalith::testing
