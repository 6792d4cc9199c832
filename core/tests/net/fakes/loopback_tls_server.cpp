#include "net/fakes/loopback_tls_server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace vornalith::net_testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
namespace fs = std::filesystem;

namespace {

// --- certificates made at test time -------------------------------------------------------------

struct KeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

Key make_key() {
    Key key(EVP_EC_gen("P-256"));
    if (!key) throw std::runtime_error("EC key generation failed");
    return key;
}

// A certificate for `key` named `cn`, signed by `issuer_key` (itself when there is no issuer).
Cert make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, bool ca, const char* san,
               long not_before, long not_after, long serial) {
    Cert cert(X509_new());
    X509* c = cert.get();
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
    X509_gmtime_adj(X509_getm_notBefore(c), not_before);
    X509_gmtime_adj(X509_getm_notAfter(c), not_after);
    X509_set_pubkey(c, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(c), "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1,
                               -1, 0);
    X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : X509_get_subject_name(c));
    X509V3_CTX v3;
    X509V3_set_ctx(&v3, issuer ? issuer : c, c, nullptr, nullptr, 0);
    auto add = [&](int nid, const char* value) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
        X509_add_ext(c, ext, -1);
        X509_EXTENSION_free(ext);
    };
    if (ca) {
        add(NID_basic_constraints, "critical,CA:TRUE");
        add(NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add(NID_basic_constraints, "CA:FALSE");
        add(NID_subject_alt_name, san);
    }
    X509_sign(c, issuer_key ? issuer_key : key, EVP_sha256());
    return cert;
}

std::string pem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

std::string pem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

constexpr long kDay = 24 * 3600;
constexpr const char* kLoopbackNames = "IP:127.0.0.1,DNS:localhost";
const std::string kTestNames = std::string(kLoopbackNames) + ",DNS:" + std::string(kTestHostName) + ",DNS:*." +
                               std::string(kTestHostName);

// --- the peer of one accepted WebSocket ---------------------------------------------------------

using TlsSocket = beast::ssl_stream<tcp::socket>;

class WsPeer final : public FakeWsPeer {
public:
    WsPeer(websocket::stream<TlsSocket&>& ws, FakeRequest upgrade, int fd) : ws_(ws), upgrade_(std::move(upgrade)), fd_(fd) {
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::pong) pongs_.fetch_add(1);
        });
    }

    const FakeRequest& upgrade() const override { return upgrade_; }

    std::optional<std::string> read_text() override {
        for (;;) {
            beast::flat_buffer buffer;
            beast::error_code ec;
            ws_.read(buffer, ec);
            if (ec == websocket::error::closed) {
                close_code_ = static_cast<std::uint16_t>(ws_.reason().code);
                close_reason_ = std::string(ws_.reason().reason.data(), ws_.reason().reason.size());
                return std::nullopt;
            }
            if (ec) return std::nullopt;
            if (ws_.got_text()) return beast::buffers_to_string(buffer.data());
        }
    }
    void write_text(std::string_view text) override {
        beast::error_code ec;
        ws_.text(true);
        ws_.write(asio::buffer(text.data(), text.size()), ec);
    }
    void ping(std::string_view payload) override {
        beast::error_code ec;
        ws_.ping(websocket::ping_data(payload.data(), payload.size()), ec);
    }
    void close(std::uint16_t code, std::string_view reason) override {
        beast::error_code ec;
        ws_.close(websocket::close_reason(static_cast<websocket::close_code>(code), beast::string_view(reason.data(), reason.size())), ec);
    }
    void drop() override { ::shutdown(fd_, SHUT_RDWR); }
    std::optional<std::uint16_t> close_code() const override { return close_code_; }
    std::string close_reason() const override { return close_reason_; }
    std::uint64_t pongs_received() const override { return pongs_.load(); }

private:
    websocket::stream<TlsSocket&>& ws_;
    FakeRequest upgrade_;
    int fd_;
    std::optional<std::uint16_t> close_code_;
    std::string close_reason_;
    std::atomic<std::uint64_t> pongs_{0};
};

}  // namespace

// --- replies ------------------------------------------------------------------------------------

std::string FakeRequest::path() const { return target.substr(0, target.find('?')); }

std::string FakeRequest::query() const {
    auto q = target.find('?');
    return q == std::string::npos ? std::string() : target.substr(q + 1);
}

FakeReply FakeReply::text(int status, std::string body, std::string content_type) {
    FakeReply r;
    r.status = status;
    r.body = std::move(body);
    r.headers.set("Content-Type", std::move(content_type));
    return r;
}

FakeReply FakeReply::json(int status, std::string body) { return text(status, std::move(body), "application/json"); }

FakeReply FakeReply::redirect(std::string location, int status) {
    FakeReply r;
    r.status = status;
    r.headers.set("Location", std::move(location));
    return r;
}

FakeReply FakeReply::never_answer() {
    FakeReply r;
    r.mode = Mode::never_answer;
    return r;
}

FakeReply FakeReply::endless_body() {
    FakeReply r;
    r.mode = Mode::endless_body;
    return r;
}

void echo_ws_handler(FakeWsPeer& peer) {
    while (auto message = peer.read_text()) {
        if (message->rfind("close ", 0) == 0) {
            auto rest = message->substr(6);
            auto space = rest.find(' ');
            auto code = static_cast<std::uint16_t>(std::stoi(rest.substr(0, space)));
            peer.close(code, space == std::string::npos ? "" : rest.substr(space + 1));
            return;
        }
        if (message->rfind("ping ", 0) == 0) {
            peer.ping(message->substr(5));
            peer.write_text("pinged");
        } else if (*message == "pongs?") {
            peer.write_text("pongs " + std::to_string(peer.pongs_received()));
        } else {
            peer.write_text(*message);
        }
    }
}

// --- the server ---------------------------------------------------------------------------------

struct LoopbackTlsServer::Impl {
    explicit Impl(ServerCertificate certificate)
        : server_tls(ssl::context::tls_server), acceptor(io, {asio::ip::make_address("127.0.0.1"), 0}) {
        auto ca_key = make_key();
        auto ca = make_cert(ca_key.get(), "vornalith test CA", nullptr, nullptr, true, nullptr, -kDay, 30 * kDay, 1);
        auto leaf_key = make_key();
        Key other_ca_key;
        Cert other_ca;
        Cert leaf;
        switch (certificate) {
            case ServerCertificate::valid:
                leaf = make_cert(leaf_key.get(), "127.0.0.1", ca.get(), ca_key.get(), false, kLoopbackNames, -3600, 30 * kDay, 2);
                break;
            case ServerCertificate::other_name:
                leaf = make_cert(leaf_key.get(), "other.invalid", ca.get(), ca_key.get(), false, "DNS:other.invalid", -3600,
                                 30 * kDay, 3);
                break;
            case ServerCertificate::expired:
                leaf = make_cert(leaf_key.get(), "127.0.0.1", ca.get(), ca_key.get(), false, kLoopbackNames, -3 * kDay, -kDay, 4);
                break;
            case ServerCertificate::self_signed:
                leaf = make_cert(leaf_key.get(), "127.0.0.1", nullptr, nullptr, false, kLoopbackNames, -3600, 30 * kDay, 5);
                break;
            case ServerCertificate::unknown_ca:
                other_ca_key = make_key();
                other_ca = make_cert(other_ca_key.get(), "vornalith other CA", nullptr, nullptr, true, nullptr, -kDay, 30 * kDay, 6);
                leaf = make_cert(leaf_key.get(), "127.0.0.1", other_ca.get(), other_ca_key.get(), false, kLoopbackNames, -3600,
                                 30 * kDay, 7);
                break;
            case ServerCertificate::test_names:
                leaf = make_cert(leaf_key.get(), "127.0.0.1", ca.get(), ca_key.get(), false, kTestNames.c_str(), -3600,
                                 30 * kDay, 8);
                break;
        }
        std::string chain = pem(leaf.get());
        if (other_ca) chain += pem(other_ca.get());
        server_tls.use_certificate_chain(asio::buffer(chain));
        server_tls.use_private_key(asio::buffer(pem(leaf_key.get())), ssl::context::pem);

        char pattern[] = "/tmp/vornalith-net-fake-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        ca_path = (dir / "ca.pem").string();
        std::ofstream(ca_path) << pem(ca.get());

        accept_thread = std::thread([this] { accept_loop(); });
    }

    ~Impl() {
        stopping = true;
        beast::error_code ec;
        // Wake the accept loop with one last connection, then every blocked connection.
        tcp::socket poke(io);
        poke.connect(acceptor.local_endpoint(), ec);
        accept_thread.join();
        {
            std::lock_guard lock(mutex);
            for (int fd : open_fds) ::shutdown(fd, SHUT_RDWR);
        }
        for (auto& t : connection_threads) t.join();
        fs::remove_all(dir, ec);
    }

    void accept_loop() {
        while (!stopping) {
            beast::error_code ec;
            tcp::socket socket(io);
            acceptor.accept(socket, ec);
            if (ec || stopping) continue;
            std::lock_guard lock(mutex);
            open_fds.insert(socket.native_handle());
            connection_threads.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
        }
    }

    void serve(tcp::socket socket) {
        const int fd = socket.native_handle();
        TlsSocket stream(std::move(socket), server_tls);
        serve_stream(stream, fd);
        beast::error_code ec;
        auto& layer = beast::get_lowest_layer(stream);
        layer.shutdown(tcp::socket::shutdown_both, ec);
        // Closed under the lock, so the destructor never shuts down a descriptor number that was
        // given to another socket meanwhile.
        std::lock_guard lock(mutex);
        open_fds.erase(fd);
        layer.close(ec);
    }

    void serve_stream(TlsSocket& stream, int fd) {
        beast::error_code ec;
        stream.handshake(ssl::stream_base::server, ec);
        if (ec) return;
        handshake_count.fetch_add(1);

        beast::flat_buffer buffer;
        http::request_parser<http::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        http::read(stream, buffer, parser, ec);
        if (ec) return;
        auto& req = parser.get();
        FakeRequest seen;
        seen.method = std::string(req.method_string());
        seen.target = std::string(req.target());
        for (const auto& field : req) seen.headers.add(std::string(field.name_string()), std::string(field.value()));
        seen.body = req.body();
        {
            std::lock_guard lock(mutex);
            received.push_back(seen);
        }

        if (websocket::is_upgrade(req)) {
            websocket::stream<TlsSocket&> ws(stream);
            ws.accept(req, ec);
            if (ec) return;
            FakeWsHandler handler;
            {
                std::lock_guard lock(mutex);
                handler = ws_handler;
            }
            WsPeer peer(ws, seen, fd);
            if (handler) handler(peer);
            else echo_ws_handler(peer);
            return;
        }

        FakeReply reply;
        {
            std::unique_lock lock(mutex);
            auto it = routes.find({seen.method, seen.path()});
            if (it != routes.end()) {
                reply = it->second;
            } else if (fallback) {
                auto handler = fallback;
                lock.unlock();
                reply = handler(seen);
            } else {
                reply = FakeReply::text(404, "");
            }
        }

        switch (reply.mode) {
            case FakeReply::Mode::answer: {
                http::response<http::string_body> res;
                res.version(11);
                res.result(static_cast<unsigned>(reply.status));
                for (const auto& [name, value] : reply.headers.fields()) res.insert(name, value);
                res.body() = reply.body;
                res.prepare_payload();
                http::write(stream, res, ec);
                return;
            }
            case FakeReply::Mode::never_answer: {
                char byte;
                // Returns once the client goes away or the server stops.
                stream.read_some(asio::buffer(&byte, 1), ec);
                return;
            }
            case FakeReply::Mode::endless_body: {
                http::response<http::empty_body> res;
                res.version(11);
                res.result(http::status::ok);
                res.chunked(true);
                http::response_serializer<http::empty_body> sr(res);
                http::write_header(stream, sr, ec);
                const std::string piece(64 * 1024, 'z');
                while (!ec) {
                    auto chunk = http::make_chunk(asio::buffer(piece));
                    asio::write(stream, chunk, ec);
                }
                return;
            }
        }
    }

    asio::io_context io;
    ssl::context server_tls;
    tcp::acceptor acceptor;
    fs::path dir;
    std::string ca_path;

    mutable std::mutex mutex;
    std::map<std::pair<std::string, std::string>, FakeReply> routes;
    FakeHandler fallback;
    FakeWsHandler ws_handler;
    std::vector<FakeRequest> received;
    std::set<int> open_fds;
    std::vector<std::thread> connection_threads;
    std::atomic<std::size_t> handshake_count{0};
    std::atomic<bool> stopping{false};
    std::thread accept_thread;
};

LoopbackTlsServer::LoopbackTlsServer(ServerCertificate certificate) : impl_(std::make_unique<Impl>(certificate)) {}

LoopbackTlsServer::~LoopbackTlsServer() = default;

std::uint16_t LoopbackTlsServer::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string LoopbackTlsServer::origin() const { return "https://127.0.0.1:" + std::to_string(port()); }

std::string LoopbackTlsServer::ws_origin() const { return "wss://127.0.0.1:" + std::to_string(port()); }

std::string LoopbackTlsServer::url(std::string_view target) const { return origin() + std::string(target); }

std::string LoopbackTlsServer::ws_url(std::string_view target) const { return ws_origin() + std::string(target); }

const std::string& LoopbackTlsServer::ca_file() const { return impl_->ca_path; }

NetConfig LoopbackTlsServer::net_config() const {
    NetConfig config;
    config.extra_ca_file = impl_->ca_path;
    return config;
}

NetConfig LoopbackTlsServer::net_config_resolving(std::initializer_list<std::string_view> names) const {
    NetConfig config = net_config();
    for (auto name : names) config.host_addresses.emplace(std::string(name), "127.0.0.1");
    return config;
}

void LoopbackTlsServer::route(std::string method, std::string path, FakeReply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes[{std::move(method), std::move(path)}] = std::move(reply);
}

void LoopbackTlsServer::handle(FakeHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->fallback = std::move(handler);
}

void LoopbackTlsServer::websocket(FakeWsHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->ws_handler = std::move(handler);
}

std::vector<FakeRequest> LoopbackTlsServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

std::size_t LoopbackTlsServer::handshakes() const { return impl_->handshake_count.load(); }

}  // namespace vornalith::net_testing
