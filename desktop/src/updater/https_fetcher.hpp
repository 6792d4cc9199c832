#pragma once
// HTTPS GET for the updater, on the core's network client (core/src/net): the peer and host name
// verified against the system's store plus the NetConfig's extra CA file, SNI, one overall
// deadline per request, no redirects, only a 200 reply's body.
#include <chrono>

#include "net/http_client.hpp"
#include "updater/updater.hpp"

namespace vornalith {

class HttpsFetcher : public Fetcher {
public:
    // Trust anchors: the system's store plus `net.extra_ca_file` (tests pass their CA there).
    explicit HttpsFetcher(NetConfig net = {}, std::chrono::seconds timeout = std::chrono::seconds(30),
                          std::chrono::seconds download_timeout = std::chrono::seconds(600));

    Result<std::string> get(const std::string& url, size_t max_bytes) override;
    Status download(const std::string& url, int fd, size_t max_bytes) override;

private:
    HttpClient client_;
    std::chrono::seconds timeout_;
    std::chrono::seconds download_timeout_;
};

}  // namespace vornalith
