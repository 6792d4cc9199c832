#pragma once
// The records the rest of the system sees of the OBS client: the address of the obs-websocket
// server (ObsConfig, kept by the store), the latest known connection status, and the fixed texts
// of the client.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/decode.hpp"
#include "json/value.hpp"
#include "store/obs_config.hpp"

namespace vornalith {

struct ObsStatus {
    std::string state = "disconnected";  // disconnected, connecting, connected, reconnecting, error
    std::optional<std::string> error;
    bool live = false;
    bool recording = false;
    std::string scene;  // empty until OBS has named its program scene
    Json stats = Json::object();
    bool operator==(const ObsStatus&) const = default;
};

namespace obs_state {
inline constexpr std::string_view kDisconnected = "disconnected";
inline constexpr std::string_view kConnecting = "connecting";
inline constexpr std::string_view kConnected = "connected";
inline constexpr std::string_view kReconnecting = "reconnecting";
inline constexpr std::string_view kError = "error";
}  // namespace obs_state

// The address record from a parsed value: an object with exactly "host" and "port", or the
// two-element array form. Errors are the record decoder's messages.
Result<ObsConfig> obs_config_from_value(const Json& value);
// The stored form: compact, keys in declared order.
std::string obs_config_to_text(const ObsConfig& config);

// The status as the front end receives it: the six keys in declared order, error null when absent.
std::string obs_status_to_text(const ObsStatus& status);
// The same as a generic value (for the snapshot's sorted map).
Json obs_status_to_value(const ObsStatus& status);

// Texts of the client that several of its parts give.
namespace obs_text {
inline constexpr std::string_view kAddressRefused = "OBS solo admite localhost y un puerto válido";
inline constexpr std::string_view kPasswordTooLong = "Contraseña muy larga";
inline constexpr std::string_view kNotConnected = "OBS no está conectado";
inline constexpr std::string_view kNotAllowed = "Operación OBS no autorizada";
inline constexpr std::string_view kMissingScene = "Falta el nombre de escena";
inline constexpr std::string_view kBadItem = "Fuente o visibilidad inválida";
inline constexpr std::string_view kControlClosed = "El control de OBS se cerró; vuelve a conectar";
inline constexpr std::string_view kControlFull =
    "Hay demasiadas solicitudes de control de OBS pendientes; espera un momento";
inline constexpr std::string_view kControlTimeout = "OBS no respondió a tiempo";
inline constexpr std::string_view kReplyClosed = "Conexión OBS cerrada";
inline constexpr std::string_view kQueuedCancelled = "La conexión de OBS cambió; la orden pendiente se canceló";
inline constexpr std::string_view kStaleGeneration = "La conexión de OBS cambió; vuelve a ejecutar la acción";
inline constexpr std::string_view kInFlightCancelled = "La conexión de OBS cambió; la orden se canceló";
inline constexpr std::string_view kNoFrame = "OBS no respondió";
inline constexpr std::string_view kStreamEnded = "OBS cerró la conexión";
inline constexpr std::string_view kRequestTimeout = "Tiempo de espera OBS agotado";
inline constexpr std::string_view kConnectTimeout = "No se pudo conectar a OBS";
inline constexpr std::string_view kConnectRefused = "OBS no está disponible en localhost";
inline constexpr std::string_view kNeedsV5 = "Se necesita obs-websocket 5.x";
inline constexpr std::string_view kPasswordMissing = "OBS requiere una contraseña; configúrala para conectar";
inline constexpr std::string_view kSaltMissing = "Sal OBS ausente";
inline constexpr std::string_view kChallengeMissing = "Desafío OBS ausente";
inline constexpr std::string_view kAuthRejectedPassword = "Autenticación OBS rechazada; revisa la contraseña";
inline constexpr std::string_view kAuthRejected = "Autenticación OBS rechazada";
inline constexpr std::string_view kConnectionLost = "Se perdió la conexión con OBS";
}  // namespace obs_text

}  // namespace vornalith

template <>
struct vornalith::json::Record<vornalith::ObsStatus> {
    static constexpr std::string_view name = "ObsStatus";
    static auto fields() {
        return std::make_tuple(required("state", &ObsStatus::state), optional("error", &ObsStatus::error),
                               required("live", &ObsStatus::live), required("recording", &ObsStatus::recording),
                               required("scene", &ObsStatus::scene), required("stats", &ObsStatus::stats));
    }
};
