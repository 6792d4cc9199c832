/*
 * Builds and interprets obs-websocket messages without doing any I/O, so the caller owns the
 * sending, the receiving and the ObsStatus that is updated. A handshake goes through
 * obs_identify_for and then obs_check_identified. After that, obs_request_text writes a request,
 * obs_response_for matches its reply by id, and obs_response_outcome splits that reply into data
 * or failure, whose data obs_apply_response can fold into the status. Events reach the same status
 * fields through obs_apply_event.
 */
#include "obs/protocol.hpp"

#include "json/writer.hpp"
#include "obs/auth.hpp"
#include "secrets/secret_buffer.hpp"

namespace vornalith {

namespace {

// Shared by obs_response_outcome, which starts its failure text with it, and obs_is_rejection,
// which recognises a refusal by that start alone. Another failure text beginning the same way
// would be taken for a refusal.
constexpr std::string_view kRejectionPrefix = "OBS rechazó ";

// Returns a pointer into `object`, valid only while that value lives unchanged. Null means the key
// is absent or `object` is no object; a key holding JSON null still gives a non-null pointer.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string text_or_empty(const Json* value) {
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

bool bool_or_false(const Json* value) { return value && value->is_boolean() && value->get<bool>(); }

const Json* event_data_member(const Json& d, const char* key) {
    const Json* data = member(d, "eventData");
    return data ? member(*data, key) : nullptr;
}

}  // namespace

bool obs_has_op(const Json& message, int op) {
    const Json* value = member(message, "op");
    if (!value || !value->is_number_integer()) return false;
    // Compared at 64 bits in the number's own signedness, so nothing is narrowed: an op of
    // 4294967301 (2^32 + 5) does not match 5.
    return value->is_number_unsigned() ? value->get<std::uint64_t>() == std::uint64_t(op)
                                       : value->get<std::int64_t>() == op;
}

Result<ObsIdentify> obs_identify_for(const Json& hello, std::optional<std::string_view> password) {
    if (!obs_has_op(hello, obs_op::kHello)) return fail(std::string(obs_text::kNeedsV5));
    Json d = {{"rpcVersion", 1}, {"eventSubscriptions", kObsEventSubscriptions}};
    ObsIdentify identify;
    const Json* hello_d = member(hello, "d");
    const Json* auth = hello_d ? member(*hello_d, "authentication") : nullptr;
    std::string answer;
    // An absent or non-object "authentication" means none is asked for: a stored password is then
    // ignored and `authenticated` stays false.
    if (auth && auth->is_object()) {
        if (!password) return fail(std::string(obs_text::kPasswordMissing));
        const Json* salt = member(*auth, "salt");
        if (auth->empty() || !salt || !salt->is_string()) return fail(std::string(obs_text::kSaltMissing));
        const Json* challenge = member(*auth, "challenge");
        if (!challenge || !challenge->is_string()) return fail(std::string(obs_text::kChallengeMissing));
        answer = obs_auth_string(*password, salt->get_ref<const std::string&>(),
                                 challenge->get_ref<const std::string&>());
        d["authentication"] = answer;
        identify.authenticated = true;
    }
    identify.text = json::write(Json{{"op", obs_op::kIdentify}, {"d", std::move(d)}});
    secure_clear(answer);
    return identify;
}

Status obs_check_identified(const Json& message) {
    if (!obs_has_op(message, obs_op::kIdentified)) return fail(std::string(obs_text::kAuthRejected));
    return {};
}

std::string obs_request_text(std::string_view request_id, std::string_view request_type, const Json& request_data) {
    Json d = {{"requestType", request_type}, {"requestId", request_id}, {"requestData", request_data}};
    return json::write(Json{{"op", obs_op::kRequest}, {"d", std::move(d)}});
}

const Json* obs_response_for(const Json& message, std::string_view request_id) {
    if (!obs_has_op(message, obs_op::kRequestResponse)) return nullptr;
    const Json* d = member(message, "d");
    const Json* id = d ? member(*d, "requestId") : nullptr;
    // The id must be a string equal to `request_id`, so a late reply to an earlier request gives
    // null and is not mistaken for this one.
    if (!id || !id->is_string() || id->get_ref<const std::string&>() != request_id) return nullptr;
    return d;
}

Result<Json> obs_response_outcome(std::string_view request_type, const Json& response) {
    const Json* status = member(response, "requestStatus");
    const Json* result = status ? member(*status, "result") : nullptr;
    // Only the boolean true counts as success; a result of 1 or "true", or a missing status, falls
    // through to the failure below.
    if (result && result->is_boolean() && result->get<bool>()) {
        const Json* data = member(response, "responseData");
        return data ? *data : Json(nullptr);
    }
    const Json* code = status ? member(*status, "code") : nullptr;
    // A code of 204 for GetStats ends the text with "GetStats (código 204)"; a missing code is
    // written as null.
    return fail(std::string(kRejectionPrefix) + std::string(request_type) + " (código " +
                json::write(code ? *code : Json(nullptr)) + ")");
}

bool obs_is_rejection(std::string_view error) { return error.starts_with(kRejectionPrefix); }

void obs_apply_response(ObsStatus& status, std::string_view request_type, const Json& response_data) {
    if (request_type == "GetStats") {
        status.stats = response_data;
    } else if (request_type == "GetSceneList") {
        // A missing or non-string name clears the scene rather than keeping the previous one;
        // likewise, a missing flag below sets live or recording to false.
        status.scene = text_or_empty(member(response_data, "currentProgramSceneName"));
    } else if (request_type == "GetStreamStatus") {
        status.live = bool_or_false(member(response_data, "outputActive"));
    } else if (request_type == "GetRecordStatus") {
        status.recording = bool_or_false(member(response_data, "outputActive"));
    }
}

// The op is not checked here, so the caller must pass only event messages.
void obs_apply_event(ObsStatus& status, const Json& message) {
    const Json* d = member(message, "d");
    if (!d || !d->is_object()) return;
    const Json* type = member(*d, "eventType");
    if (!type || !type->is_string()) return;
    const auto& name = type->get_ref<const std::string&>();
    if (name == "CurrentProgramSceneChanged") {
        status.scene = text_or_empty(event_data_member(*d, "sceneName"));
    } else if (name == "StreamStateChanged") {
        status.live = bool_or_false(event_data_member(*d, "outputActive"));
    } else if (name == "RecordStateChanged") {
        status.recording = bool_or_false(event_data_member(*d, "outputActive"));
    }
}

}  // namespace vornalith
