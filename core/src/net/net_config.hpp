#pragma once
// What every outside connection of the core is told: the trust anchors besides the system's store,
// and the default limits of a request. Connectors take a NetConfig (and their own origins) as
// constructor parameters with the real values as defaults, so tests point them at loopback fakes.
//
// Development settings: a build without VORNALITH_RELEASE also reads VORNALITH_* environment
// variables (the extra CA file, a connector's origins) through `development_setting`; a release
// build ignores them all. This is the one place that rule lives.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vornalith {

struct NetConfig {
    // A PEM file of CA certificates trusted besides the system's store (tests, loopback fakes).
    std::optional<std::filesystem::path> extra_ca_file;
    // Defaults of a request that sets none: the whole exchange (resolve, connect, TLS handshake,
    // write, read) must end within the deadline, and a longer body fails the request.
    std::chrono::milliseconds request_deadline{std::chrono::seconds(30)};
    std::size_t max_body_bytes = 8u * 1024 * 1024;
    // Defaults of a WebSocket: the connect (through the upgrade) and the largest message read.
    std::chrono::milliseconds ws_connect_deadline{std::chrono::seconds(20)};
    std::size_t ws_max_message_bytes = 1u * 1024 * 1024;
    // Host names (lower case) connected to at these addresses (IP literals) in place of the
    // system's resolver; the name is still what SNI and the certificate check use. Tests only: it
    // puts a named host, and the names under it, on a loopback fake. Empty in the application.
    std::map<std::string, std::string> host_addresses;
};

// True in a build with VORNALITH_RELEASE.
bool release_build();

// The value of the environment variable `name` (a VORNALITH_* name) in a build without
// VORNALITH_RELEASE; none in a release build, or when it is unset or empty.
std::optional<std::string> development_setting(std::string_view name);

// `base` with the development overrides applied: VORNALITH_TLS_CA_FILE as the extra CA file.
NetConfig net_config_with_development_settings(NetConfig base = {});

}  // namespace vornalith
