#pragma once
// Polls, wheels, raffles and challenges, and the viewers' points. An interaction is created open
// with its options; participants enter it (by hand from the page, or from chat with "!vote N" and
// "!join"), one ballot each, a later one replacing the earlier; finishing it closes it and stores
// its result. Each step runs in one store transaction, so a finish sees every ballot committed
// before it and a ballot after it finds the interaction closed.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "context/core_context.hpp"
#include "models/event.hpp"
#include "runtime/clock.hpp"
#include "store/interaction.hpp"

namespace vornalith {

class Store;

namespace interaction_text {
inline constexpr std::string_view kUnsupported = "Interacción no admitida";
inline constexpr std::string_view kTooManyOptions = "Máximo 100 opciones";
inline constexpr std::string_view kTooFewOptions = "Añade al menos dos opciones";
inline constexpr std::string_view kLimitReached = "Límite de 200 interacciones locales";
inline constexpr std::string_view kBadParticipant = "Usuario no válido";
inline constexpr std::string_view kEnded = "La interacción ha terminado";
inline constexpr std::string_view kBadOption = "Opción inválida";
inline constexpr std::string_view kNoParticipants = "Esta interacción no admite participantes";
inline constexpr std::string_view kAlreadyClosed = "La interacción ya está cerrada";
inline constexpr std::string_view kNoVotes = "No hay votos";
inline constexpr std::string_view kNoOptions = "Sin opciones";
inline constexpr std::string_view kNobodyEntered = "No hay participantes";
inline constexpr std::string_view kNotFound = "Interacción no encontrada";
inline constexpr std::string_view kTie = " · empate · ";
inline constexpr std::string_view kChallengeDone = "Desafío finalizado";
}  // namespace interaction_text

inline constexpr std::int64_t kMaxInteractions = 200;
inline constexpr std::size_t kMaxInteractionOptions = 100;
inline constexpr std::size_t kMaxParticipantChars = 200;
// A viewer earns one point for chatting at most this often.
inline constexpr std::chrono::seconds kPointInterval{60};

// "poll", "wheel", "raffle" or "challenge".
bool is_interaction_kind(std::string_view kind);

// Checks the name (1..160 characters, not blank), the kind, the options (at most 100, each a
// valid name; wheels and polls need two) and the limit of 200 stored interactions, in this order,
// then stores the new open interaction and returns it.
Result<Interaction> create_interaction(Store& store, std::string_view name, std::string_view kind,
                                       std::vector<std::string> options, const Clock& clock);

// "manual:" and the user's text trimmed and lower-cased.
std::string manual_participant(std::string_view user);

// A participant key "<source>:<id>": a source and an id, neither empty, at most 200 characters
// in all, no control characters.
bool is_valid_participant(std::string_view participant);

// Records or replaces the participant's ballot: the option index of a poll, 0 for a raffle or a
// challenge entry. Refuses a bad participant, a closed interaction, a poll option out of range and
// any entry into a wheel, in this order.
Status enter_interaction(Store& store, std::string_view id, std::string_view participant, std::int64_t choice);

// Closes the interaction and stores its result: a poll's most voted option or options (a tie
// joined by " · empate · "), a wheel's option or a raffle's participant drawn from the operating
// system's random source, "Desafío finalizado" for a challenge.
Result<std::string> finish_interaction(Store& store, std::string_view id);

// A live chat message with an actor: "!vote N" enters option N-1 of the newest open poll, "!join"
// the newest open raffle or challenge, as "<source>:<actor_id>"; and the viewer earns a point when
// the last one was 60 s ago or more (on the context's monotonic clock), in the same transaction.
// A command that fits nothing open is ignored; only a store failure is an error.
Status interactions_on_chat_event(const CoreContext& ctx, const Event& event);

}  // namespace vornalith
