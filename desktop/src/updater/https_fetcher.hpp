#pragma once
// HTTPS GET for the updater: TLS 1.2 or later, the peer and host name verified against the
// given trust anchors, SNI, one overall deadline per request, no redirects.
#include <chrono>
#include <memory>

#include <boost/asio/ssl/context.hpp>

#include "updater/updater.hpp"

namespace vornalith {

class HttpsFetcher : public Fetcher {
public:
    // Trust anchors: the system's store unless a context is given (tests pass one with their CA).
    explicit HttpsFetcher(std::shared_ptr<boost::asio::ssl::context> tls = nullptr,
                          std::chrono::seconds timeout = std::chrono::seconds(30),
                          std::chrono::seconds download_timeout = std::chrono::seconds(600));

    Result<std::string> get(const std::string& url, size_t max_bytes) override;
    Status download(const std::string& url, int fd, size_t max_bytes) override;

    static std::shared_ptr<boost::asio::ssl::context> system_trust();

private:
    std::shared_ptr<boost::asio::ssl::context> tls_;
    std::chrono::seconds timeout_;
    std::chrono::seconds download_timeout_;
};

}  // namespace vornalith
