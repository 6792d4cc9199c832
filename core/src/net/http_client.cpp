// Headers, request builders and the HTTP exchange over a TLS connection of transport.hpp.
#include "net/http_client.hpp"

#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <vector>

#include "net/transport.hpp"
#include "secrets/secret_buffer.hpp"

namespace vornalith {

namespace {

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

void HttpHeaders::set(std::string name, std::string value) {
    remove(name);
    fields_.emplace_back(std::move(name), std::move(value));
}

void HttpHeaders::add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

void HttpHeaders::remove(std::string_view name) {
    std::erase_if(fields_, [&](const Field& f) { return same_name(f.first, name); });
}

std::optional<std::string_view> HttpHeaders::get(std::string_view name) const {
    for (const auto& f : fields_)
        if (same_name(f.first, name)) return std::string_view(f.second);
    return std::nullopt;
}

std::vector<std::string_view> HttpHeaders::get_all(std::string_view name) const {
    std::vector<std::string_view> out;
    for (const auto& f : fields_)
        if (same_name(f.first, name)) out.emplace_back(f.second);
    return out;
}

HttpRequest HttpRequest::get(std::string url) {
    HttpRequest r;
    r.url = std::move(url);
    return r;
}

HttpRequest HttpRequest::post_form(std::string url, const FormFields& fields) {
    HttpRequest r;
    r.method = "POST";
    r.url = std::move(url);
    r.form_body(fields);
    return r;
}

HttpRequest HttpRequest::post_json(std::string url, std::string json_text) {
    HttpRequest r;
    r.method = "POST";
    r.url = std::move(url);
    r.json_body(std::move(json_text));
    return r;
}

HttpRequest& HttpRequest::json_body(std::string json_text) {
    body = std::move(json_text);
    content_type = "application/json";
    return *this;
}

HttpRequest& HttpRequest::form_body(const FormFields& fields) {
    body = form_encode(fields);
    content_type = "application/x-www-form-urlencoded";
    return *this;
}

// --- the exchange -------------------------------------------------------------------------------

// The TLS layer's types and helpers (net's own).
using namespace net_detail;
namespace http = beast::http;

namespace {

void wipe(HttpRequest& request) {
    secure_clear(request.body);
    for (auto& field : request.headers.fields()) secure_clear(field.second);
}

std::string read_failure(const error_code& ec, const std::string& host) {
    if (is_timeout(ec)) return timeout_text(host);
    if (ec == http::error::body_limit || ec == http::error::buffer_overflow) return "La respuesta de " + host + " es demasiado grande";
    return "La respuesta de " + host + " no es válida";
}

}  // namespace

struct HttpClient::Impl {
    NetConfig config;
    Trust trust;
};

namespace {

Task<Result<HttpResponse>> exchange(std::shared_ptr<const HttpClient::Impl> impl, HttpRequest request, HttpBodySink* sink) {
    struct Wipe {
        HttpRequest& r;
        ~Wipe() { wipe(r); }
    } wipe_request{request};

    auto context = impl->trust.context();
    if (!context) co_return context.failure();
    auto parsed = parse_net_url(request.url, "https");
    if (!parsed) co_return parsed.failure();
    const NetUrl url = std::move(parsed).value();
    if (!is_token(request.method)) co_return fail("Método de solicitud no válido");
    if (auto checked = check_headers(request.headers); !checked) co_return checked.failure();
    if (!is_field_value(request.content_type)) co_return fail("La solicitud tiene un encabezado no válido");

    const auto deadline = Clock::now() + request.deadline.value_or(impl->config.request_deadline);
    const std::size_t limit = request.max_body_bytes.value_or(impl->config.max_body_bytes);

    auto executor = co_await asio::this_coro::executor;
    TlsStream stream(executor, **context);
    if (auto opened = co_await open_tls(stream, url, impl->config, deadline); !opened) co_return opened.failure();
    auto& layer = beast::get_lowest_layer(stream);

    http::request<http::string_body> req;
    req.version(11);
    const http::verb verb = http::string_to_verb(request.method);
    if (verb == http::verb::unknown) req.method_string(request.method);
    else req.method(verb);
    req.target(url.target);
    req.set(http::field::host, url.host_header());
    if (!request.headers.contains("User-Agent")) req.set(http::field::user_agent, "vornalith");
    for (const auto& [name, value] : request.headers.fields()) req.insert(name, value);
    if (!request.content_type.empty()) req.set(http::field::content_type, request.content_type);
    req.body() = std::move(request.body);
    req.prepare_payload();

    auto [write_ec, written] = co_await http::async_write(stream, req, as_result);
    (void)written;
    secure_clear(req.body());
    if (write_ec) {
        close_quietly(layer);
        co_return fail(is_timeout(write_ec) ? timeout_text(url.host) : "No se pudo conectar con " + url.host);
    }

    beast::flat_buffer buffer;
    http::response_parser<http::buffer_body> parser;
    parser.header_limit(64 * 1024);
    parser.body_limit(limit);
    if (verb == http::verb::head) parser.skip(true);
    auto [head_ec, head_n] = co_await http::async_read_header(stream, buffer, parser, as_result);
    (void)head_n;
    if (head_ec) {
        close_quietly(layer);
        co_return fail(read_failure(head_ec, url.host));
    }

    HttpResponse response;
    response.status = static_cast<int>(parser.get().result_int());
    for (const auto& field : parser.get())
        response.headers.add(std::string(field.name_string()), std::string(field.value()));
    if (sink && sink->head) {
        if (auto accepted = sink->head(response); !accepted) {
            close_quietly(layer);
            co_return accepted.failure();
        }
    }

    std::vector<char> chunk(64 * 1024);
    std::size_t total = 0;
    while (!parser.is_done()) {
        parser.get().body().data = chunk.data();
        parser.get().body().size = chunk.size();
        auto [ec, n] = co_await http::async_read(stream, buffer, parser, as_result);
        (void)n;
        if (ec == http::error::need_buffer) ec = {};
        if (ec) {
            close_quietly(layer);
            co_return fail(read_failure(ec, url.host));
        }
        const std::size_t got = chunk.size() - parser.get().body().size;
        total += got;
        if (total > limit) {
            close_quietly(layer);
            co_return fail("La respuesta de " + url.host + " es demasiado grande");
        }
        if (got == 0) continue;
        if (sink && sink->chunk) {
            if (auto taken = sink->chunk(std::string_view(chunk.data(), got)); !taken) {
                close_quietly(layer);
                co_return taken.failure();
            }
        } else {
            response.body.append(chunk.data(), got);
        }
    }
    // The body is complete; a missing TLS close from the peer changes nothing.
    close_quietly(layer);
    co_return response;
}

}  // namespace

HttpClient::HttpClient(NetConfig config) {
    Trust trust(config.extra_ca_file);
    impl_ = std::make_shared<Impl>(Impl{std::move(config), std::move(trust)});
}

const NetConfig& HttpClient::config() const { return impl_->config; }

namespace {

std::string status_text(const HttpResponse& response) { return std::to_string(response.status); }

Task<Result<HttpResponse>> send_logged(std::shared_ptr<const HttpClient::Impl> impl, HttpRequest request, HttpBodySink* sink) {
    auto executor = co_await asio::this_coro::executor;
    const auto url = parse_net_url(request.url, "https");
    std::string host = url ? url->host : "?";
    std::string method = is_token(request.method) ? request.method : "?";
    auto task = exchange(std::move(impl), std::move(request), sink);
    // The whole exchange runs on one strand, so its timers and the stream never race.
    auto strand = asio::make_strand(executor);
    co_return co_await run_on(strand, logged(std::move(method), std::move(host), std::move(task), status_text));
}

}  // namespace

Task<Result<HttpResponse>> HttpClient::send(HttpRequest request) const {
    co_return co_await send_logged(impl_, std::move(request), nullptr);
}

Task<Result<HttpResponse>> HttpClient::send(HttpRequest request, HttpBodySink sink) const {
    co_return co_await send_logged(impl_, std::move(request), &sink);
}

}  // namespace vornalith
