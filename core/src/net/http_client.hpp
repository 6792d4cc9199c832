#pragma once
// The HTTPS client every outside request of the core goes through (Boost.Beast and OpenSSL 3,
// C++20 coroutines; Beast stays inside http_client.cpp and the TLS layer of transport.hpp).
//
// Each request opens its own TLS connection: the peer's chain is verified against the system's
// store plus NetConfig::extra_ca_file, the host name (or IP literal) is checked against the
// certificate, SNI is sent for names. A peer that fails any of that is refused before anything
// is written. One deadline covers the whole exchange (resolve, connect, handshake, write, read).
// Redirects are never followed: a 3xx comes back as the response it is. A body longer than the
// limit fails the request as soon as it is known (Content-Length or the bytes read so far),
// without reading the rest.
//
//   HttpClient http(config);
//   auto request = HttpRequest::post_form("https://id.twitch.tv/oauth2/device",
//                                         {{"client_id", id}, {"scopes", scopes}});
//   request.headers.set("Client-Id", id);
//   Result<HttpResponse> reply = co_await http.send(std::move(request));
//   if (reply && reply->status == 200) ... reply->headers.get("Ratelimit-Reset") ...
//
// The client is cheap to copy (copies share the TLS settings) and safe to use from several
// coroutines at once; `send` runs on the calling coroutine's executor.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "net/net_config.hpp"
#include "net/url.hpp"
#include "runtime/runtime.hpp"

namespace vornalith {

// Header fields in order; names compare without regard to case.
class HttpHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    // Replaces every field of that name with one.
    void set(std::string name, std::string value);
    // Adds a field, keeping the ones of that name already there.
    void add(std::string name, std::string value);
    void remove(std::string_view name);
    // The first field of that name.
    std::optional<std::string_view> get(std::string_view name) const;
    bool contains(std::string_view name) const { return get(name).has_value(); }
    std::vector<std::string_view> get_all(std::string_view name) const;

    const std::vector<Field>& fields() const { return fields_; }
    std::vector<Field>& fields() { return fields_; }
    bool empty() const { return fields_.empty(); }

private:
    std::vector<Field> fields_;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;                // a full https URL, query included
    HttpHeaders headers;            // Host, Content-Length and User-Agent are set by the client
    std::string body;
    std::string content_type;       // sent as Content-Type when not empty
    std::optional<std::size_t> max_body_bytes;         // none: NetConfig::max_body_bytes
    std::optional<std::chrono::milliseconds> deadline; // none: NetConfig::request_deadline

    static HttpRequest get(std::string url);
    // An application/x-www-form-urlencoded body (form_encode).
    static HttpRequest post_form(std::string url, const FormFields& fields);
    // A JSON body, already written (core/src/json's writer): Content-Type application/json.
    static HttpRequest post_json(std::string url, std::string json_text);
    HttpRequest& json_body(std::string json_text);
    HttpRequest& form_body(const FormFields& fields);
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    std::string body;  // empty when the body went to a sink

    bool is_redirect() const { return status >= 300 && status < 400; }
    bool is_success() const { return status >= 200 && status < 300; }
};

// Where a streamed body goes. `head` sees the status and headers before any byte of the body and
// may stop there (the request then ends with its failure and nothing more is read); `chunk` gets
// the body's bytes in order as they arrive and may stop the request the same way.
struct HttpBodySink {
    std::function<Status(const HttpResponse& head)> head;
    std::function<Status(std::string_view bytes)> chunk;
};

// Failure texts (each a whole sentence, the host named where there is one):
//   "Dirección no válida", "Solo se admiten direcciones https"
//   "No se encontró el servidor {host}"
//   "No se pudo conectar con {host}"                      (refused, unreachable, reset)
//   "{host} no respondió a tiempo"                         (the deadline passed)
//   "El certificado de {host} es de otro nombre"           (host name or IP mismatch)
//   "El certificado de {host} ha caducado"                 (or is not valid yet)
//   "El certificado de {host} no es de confianza"          (self-signed, unknown CA, bad chain)
//   "{host} no presentó ningún certificado"
//   "No se pudo establecer una conexión segura con {host}" (any other TLS failure)
//   "La respuesta de {host} es demasiado grande"
//   "La respuesta de {host} no es válida"                  (malformed HTTP, cut short)
//   "No se pudo leer el archivo de certificados {path}"    (the extra CA file)
// A sink's own failure is returned as it is.
class HttpClient {
public:
    explicit HttpClient(NetConfig config = {});

    // Sends the request and reads the whole response (body at most max_body_bytes).
    Task<Result<HttpResponse>> send(HttpRequest request) const;
    // Sends the request and streams the body into `sink`; the response's body stays empty.
    Task<Result<HttpResponse>> send(HttpRequest request, HttpBodySink sink) const;

    const NetConfig& config() const;

    struct Impl;

private:
    std::shared_ptr<const Impl> impl_;
};

}  // namespace vornalith
