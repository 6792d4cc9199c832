// The TLS layer under both clients: trust anchors, the connect with its checks, the header checks.
#include "net/transport.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <mutex>

namespace vornalith::net_detail {

// --- trust --------------------------------------------------------------------------------------

namespace {

// The system's trust store, read once for the whole process (at the first connection) and shared
// by every client that adds no CA file of its own: reading it takes tens of milliseconds, and each
// connector makes its client at start-up. None when no store can be made.
X509_STORE* shared_system_trust() {
    static X509_STORE* const store = [] {
        X509_STORE* made = X509_STORE_new();
        if (made) X509_STORE_set_default_paths(made);  // a machine without a store trusts nothing more
        return made;
    }();
    return store;
}

}  // namespace

struct Trust::State {
    std::optional<std::filesystem::path> extra_ca_file;
    std::once_flag made;
    std::unique_ptr<ssl::context> context;
    std::optional<std::string> error;

    void make() {
        context = std::make_unique<ssl::context>(ssl::context::tls_client);
        SSL_CTX* native = context->native_handle();
        SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
        if (extra_ca_file) {
            error_code ec;
            context->set_default_verify_paths(ec);  // a machine without a store trusts nothing more
            context->load_verify_file(extra_ca_file->string(), ec);
            if (ec) error = "No se pudo leer el archivo de certificados " + extra_ca_file->string();
        } else if (X509_STORE* shared = shared_system_trust()) {
            SSL_CTX_set1_cert_store(native, shared);
        }
        context->set_verify_mode(ssl::verify_peer);
    }
};

Trust::Trust(std::optional<std::filesystem::path> extra_ca_file) : state_(std::make_shared<State>()) {
    state_->extra_ca_file = std::move(extra_ca_file);
}

Result<ssl::context*> Trust::context() const {
    State& state = *state_;
    std::call_once(state.made, [&state] { state.make(); });
    if (state.error) return fail(*state.error);
    return state.context.get();
}

// --- failure texts ------------------------------------------------------------------------------

std::string timeout_text(const std::string& host) { return host + " no respondió a tiempo"; }

bool is_timeout(const error_code& ec) { return ec == beast::error::timeout || ec == asio::error::timed_out; }

namespace {

// Why the handshake with `host` failed, from the chain verification's result.
std::string tls_failure(SSL* ssl_handle, const std::string& host) {
    switch (SSL_get_verify_result(ssl_handle)) {
        case X509_V_OK:
            break;
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
        case X509_V_ERR_EMAIL_MISMATCH:
            return "El certificado de " + host + " es de otro nombre";
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return "El certificado de " + host + " ha caducado";
        default:
            return "El certificado de " + host + " no es de confianza";
    }
    return "No se pudo establecer una conexión segura con " + host;
}

}  // namespace

bool is_token(std::string_view text) {
    if (text.empty()) return false;
    for (unsigned char c : text) {
        if (c <= 32 || c >= 127) return false;
        if (std::string_view("\"(),/:;<=>?@[\\]{}").find(static_cast<char>(c)) != std::string_view::npos) return false;
    }
    return true;
}

bool is_field_value(std::string_view text) {
    for (unsigned char c : text)
        if (c == '\r' || c == '\n' || c == 0) return false;
    return true;
}

Status check_headers(const HttpHeaders& headers) {
    for (const auto& [name, value] : headers.fields())
        if (!is_token(name) || !is_field_value(value)) return fail("La solicitud tiene un encabezado no válido");
    return {};
}

// --- TLS connect --------------------------------------------------------------------------------

Task<Status> open_tls(TlsStream& stream, const NetUrl& url, const NetConfig& config, Clock::time_point deadline) {
    auto executor = co_await asio::this_coro::executor;
    auto& layer = beast::get_lowest_layer(stream);

    // The resolver has no timeout of its own: a timer cancels it at the deadline.
    struct ResolveGuard {
        explicit ResolveGuard(Executor ex) : resolver(ex), timer(ex) {}
        tcp::resolver resolver;
        asio::steady_timer timer;
        bool timed_out = false;
    };
    auto guard = std::make_shared<ResolveGuard>(executor);
    guard->timer.expires_at(deadline);
    guard->timer.async_wait([weak = std::weak_ptr<ResolveGuard>(guard)](const error_code& ec) {
        if (ec) return;
        if (auto g = weak.lock()) {
            g->timed_out = true;
            g->resolver.cancel();
        }
    });
    const auto address = config.host_addresses.find(url.host);
    const std::string& resolved = address != config.host_addresses.end() ? address->second : url.host;
    auto [resolve_ec, endpoints] = co_await guard->resolver.async_resolve(resolved, std::to_string(url.port), as_result);
    guard->timer.cancel();
    if (guard->timed_out) co_return fail(timeout_text(url.host));
    if (resolve_ec || endpoints.empty()) co_return fail("No se encontró el servidor " + url.host);

    layer.expires_at(deadline);
    auto [connect_ec, endpoint] = co_await layer.async_connect(endpoints, as_result);
    (void)endpoint;
    if (is_timeout(connect_ec)) co_return fail(timeout_text(url.host));
    if (connect_ec) co_return fail("No se pudo conectar con " + url.host);

    SSL* handle = stream.native_handle();
    X509_VERIFY_PARAM* param = SSL_get0_param(handle);
    if (url.host_is_ip) {
        if (!X509_VERIFY_PARAM_set1_ip_asc(param, url.host.c_str()))
            co_return fail("No se pudo establecer una conexión segura con " + url.host);
    } else {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (!SSL_set_tlsext_host_name(handle, url.host.c_str()) || !X509_VERIFY_PARAM_set1_host(param, url.host.c_str(), 0))
            co_return fail("No se pudo establecer una conexión segura con " + url.host);
    }
    stream.set_verify_mode(ssl::verify_peer);
    auto [handshake_ec] = co_await stream.async_handshake(ssl::stream_base::client, as_result);
    if (is_timeout(handshake_ec)) co_return fail(timeout_text(url.host));
    if (handshake_ec) {
        if (SSL_get_verify_result(handle) == X509_V_OK && !SSL_get0_peer_certificate(handle) &&
            handshake_ec.category() != asio::error::get_ssl_category())
            co_return fail("No se pudo conectar con " + url.host);
        co_return fail(tls_failure(handle, url.host));
    }
    if (!SSL_get0_peer_certificate(handle)) co_return fail(url.host + " no presentó ningún certificado");
    if (SSL_get_verify_result(handle) != X509_V_OK) co_return fail(tls_failure(handle, url.host));
    co_return Status{};
}

void close_quietly(beast::tcp_stream& layer) {
    error_code ignored;
    layer.socket().shutdown(tcp::socket::shutdown_both, ignored);
    layer.close();
}

}  // namespace vornalith::net_detail
