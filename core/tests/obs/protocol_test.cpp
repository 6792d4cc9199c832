// The message layer as pure functions: authentication, Identify, requests, responses, events and
// the status record's JSON form.
#include <gtest/gtest.h>

#include "json/reader.hpp"
#include "obs/auth.hpp"
#include "obs/connection_task.hpp"
#include "obs/control.hpp"
#include "obs/protocol.hpp"

namespace vornalith {
namespace {

// Reports a bad literal with EXPECT, since a gtest ASSERT only works in a function returning void.
// The caller then goes on with a null Json, so later checks in that test may fail as a result of
// the first one.
Json parse(std::string_view text) {
    auto value = json::parse_json(text);
    EXPECT_TRUE(value.ok()) << text;
    return value.ok() ? *value : Json();
}

TEST(ObsAuth, MatchesKnownAnswers) {
    // The protocol's published example and a run against OBS 29 that OBS accepted.
    EXPECT_EQ(obs_auth_string("supersecretpassword", "lM3MkjlwJWiUj5dS0ybMDgWBctciSHY4B5sXIx3uuxQ=",
                              "+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY="),
              "1Ct943GAT+6YQUUX47Ia/ncufilbe6+oD6lY+5kaCu4=");
    EXPECT_EQ(obs_auth_string("testpass123", "buv3TZNpXcPvaFW5Pl55V/oW0IqdqTqUejxF0Wjnz1U=",
                              "30VaPkMNOgMWIOHMXaeHYE4j++l7kVaNN1UGlFyXY7M="),
              "2dCo8migYqxZLGzzonm3jVKGo5X7RraQLZyXTaVlzMk=");
    // Empty inputs are no special case: the result is still the padded Base64 of a 32-byte digest,
    // 4 * ceil(32 / 3) = 44 characters.
    EXPECT_EQ(obs_auth_string("", "", "").size(), 44u);
}

TEST(ObsIdentify, AnswersHelloWithOrWithoutAuthentication) {
    // This Hello has no authentication object, so the password at hand goes unused: the answer
    // carries no authentication key and the flag stays false.
    auto plain = obs_identify_for(parse(R"({"op":0,"d":{"rpcVersion":1}})"), std::string_view("unused"));
    ASSERT_TRUE(plain.ok());
    // The comparison is on text, not on parsed JSON, so it also fixes the sorted key order, "d"
    // before "op" and "eventSubscriptions" before "rpcVersion".
    EXPECT_EQ(plain->text, R"({"d":{"eventSubscriptions":93,"rpcVersion":1},"op":1})");
    EXPECT_FALSE(plain->authenticated);

    // Salt and challenge are those of the second known answer in the ObsAuth test, so the
    // authentication string expected below is the same one.
    auto hello = parse(R"({"op":0,"d":{"authentication":{"challenge":"30VaPkMNOgMWIOHMXaeHYE4j++l7kVaNN1UGlFyXY7M=",)"
                       R"("salt":"buv3TZNpXcPvaFW5Pl55V/oW0IqdqTqUejxF0Wjnz1U="},"rpcVersion":1}})");
    auto with_auth = obs_identify_for(hello, std::string_view("testpass123"));
    ASSERT_TRUE(with_auth.ok());
    EXPECT_EQ(with_auth->text,
              R"({"d":{"authentication":"2dCo8migYqxZLGzzonm3jVKGo5X7RraQLZyXTaVlzMk=","eventSubscriptions":93,"rpcVersion":1},"op":1})");
    EXPECT_TRUE(with_auth->authenticated);
}

// A Hello can be wrong in several ways at once, and the first failing check decides the text: op,
// then password, then salt, then challenge. So {"authentication":{}} lacks both salt and
// challenge, yet gives kPasswordMissing without a password and kSaltMissing with one.
TEST(ObsIdentify, RefusesHellosInOrder) {
    struct Case {
        const char* hello;
        bool password;
        std::string_view error;
    };
    // The first group never gets past the op check. 0.0 is refused although it equals 0 as a
    // number, because op has to be a JSON integer, and an array or a bare number has no op to
    // read. A field of the wrong type, such as salt 5 or a null challenge, counts as missing.
    const Case cases[] = {
        {R"({"op":1,"d":{}})", true, obs_text::kNeedsV5},
        {R"({"op":0.0,"d":{}})", true, obs_text::kNeedsV5},
        {R"([0])", true, obs_text::kNeedsV5},
        {R"(0)", true, obs_text::kNeedsV5},
        // The missing password is reported before anything about the Hello's own fields.
        {R"({"op":0,"d":{"authentication":{}}})", false, obs_text::kPasswordMissing},
        {R"({"op":0,"d":{"authentication":{}}})", true, obs_text::kSaltMissing},
        {R"({"op":0,"d":{"authentication":{"salt":5,"challenge":"c"}}})", true, obs_text::kSaltMissing},
        {R"({"op":0,"d":{"authentication":{"salt":"s"}}})", true, obs_text::kChallengeMissing},
        {R"({"op":0,"d":{"authentication":{"salt":"s","challenge":null}}})", true, obs_text::kChallengeMissing},
    };
    for (const auto& c : cases) {
        // The spelled-out optional gives both branches of the conditional one type. std::nullopt
        // means that there is no password at all, which differs from an empty one.
        auto out = obs_identify_for(parse(c.hello), c.password ? std::optional<std::string_view>("pw") : std::nullopt);
        ASSERT_FALSE(out.ok()) << c.hello;
        EXPECT_EQ(out.error(), c.error) << c.hello;
    }
    // "authentication" that is no object asks for nothing.
    EXPECT_TRUE(obs_identify_for(parse(R"({"op":0,"d":{"authentication":"x"}})"), std::nullopt).ok());
}

// Whatever is not an Identified message gives the same kAuthRejected text: the float 2.0, another
// op, or a value that is no object and so has no op.
TEST(ObsIdentify, IdentifiedNeedsIntegerOpTwo) {
    EXPECT_TRUE(obs_check_identified(parse(R"({"op":2,"d":{"negotiatedRpcVersion":1}})")).ok());
    for (const char* text : {R"({"op":2.0})", R"({"op":7})", R"("x")"}) {
        auto out = obs_check_identified(parse(text));
        ASSERT_FALSE(out.ok());
        EXPECT_EQ(out.error(), obs_text::kAuthRejected);
    }
}

// The request data passes through untouched. Null is written out as "requestData":null rather than
// left out, and the spaces around " A " survive, since trimming would name a different scene.
TEST(ObsRequest, MessageKeepsDataAndSortsKeys) {
    EXPECT_EQ(obs_request_text("id-1", "GetSceneList", nullptr),
              R"({"d":{"requestData":null,"requestId":"id-1","requestType":"GetSceneList"},"op":6})");
    EXPECT_EQ(obs_request_text("id-2", "SetCurrentProgramScene", parse(R"({"sceneName":" A ","z":1})")),
              R"({"d":{"requestData":{"sceneName":" A ","z":1},"requestId":"id-2","requestType":"SetCurrentProgramScene"},"op":6})");
}

// A match needs both the integer op 7 and an equal requestId. No match is a null pointer and not
// an error, so a caller can pass over messages meant for something else.
TEST(ObsRequest, ResponseMatchesOnlyItsOwnId) {
    const Json own = parse(R"({"op":7,"d":{"requestId":"a","requestStatus":{"result":true}}})");
    EXPECT_NE(obs_response_for(own, "a"), nullptr);
    EXPECT_EQ(obs_response_for(own, "b"), nullptr);
    // Each of these fails on op alone: the float 7.0, op 5 with the very id asked for, and a bare
    // 7 that is not an object.
    EXPECT_EQ(obs_response_for(parse(R"({"op":7.0,"d":{"requestId":"a"}})"), "a"), nullptr);
    EXPECT_EQ(obs_response_for(parse(R"({"op":5,"d":{"requestId":"a"}})"), "a"), nullptr);
    EXPECT_EQ(obs_response_for(parse("7"), "a"), nullptr);
}

// The outcome is read from the response's inner object, with requestStatus at its top level, and
// not from the whole op 7 message.
TEST(ObsRequest, OutcomeOfResponses) {
    auto ok = obs_response_outcome("GetStats", parse(R"({"requestStatus":{"result":true,"code":100},"responseData":{"a":1}})"));
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(*ok, parse(R"({"a":1})"));
    // Success without responseData is still success and gives null, so null data must not be taken
    // for a failure.
    auto no_data = obs_response_outcome("SetCurrentProgramScene", parse(R"({"requestStatus":{"result":true}})"));
    ASSERT_TRUE(no_data.ok());
    EXPECT_TRUE(no_data->is_null());

    struct Case {
        const char* response;
        const char* error;
    };
    // Only the boolean true in requestStatus.result is a success; the string "true", a missing
    // result and a missing requestStatus are all refusals. The code is printed as JSON, so an
    // absent one reads null and the string x keeps its quotes.
    const Case rejected[] = {
        {R"({"requestStatus":{"result":false,"code":600}})", "OBS rechazó SetCurrentProgramScene (código 600)"},
        {R"({})", "OBS rechazó SetCurrentProgramScene (código null)"},
        {R"({"requestStatus":{"result":"true","code":"x"}})", "OBS rechazó SetCurrentProgramScene (código \"x\")"},
        {R"({"requestStatus":{"code":501}})", "OBS rechazó SetCurrentProgramScene (código 501)"},
    };
    for (const auto& c : rejected) {
        auto out = obs_response_outcome("SetCurrentProgramScene", parse(c.response));
        ASSERT_FALSE(out.ok()) << c.response;
        EXPECT_EQ(out.error(), c.error);
        // Rejections are recognised by their text, so the wording built by obs_response_outcome
        // and the test in obs_is_rejection have to change together.
        EXPECT_TRUE(obs_is_rejection(out.error()));
    }
    // The timeout text must stay outside that class, or a request that ran out of time would be
    // taken for a refusal by OBS.
    EXPECT_FALSE(obs_is_rejection(obs_text::kRequestTimeout));
}

TEST(ObsStatusUpdates, ResponsesSetTheirField) {
    ObsStatus status;
    status.scene = "Old";
    obs_apply_response(status, "GetSceneList", parse(R"({"currentProgramSceneName":"Scene B"})"));
    EXPECT_EQ(status.scene, "Scene B");
    // A reply without the scene name clears the field. Keeping "Scene B" here would leave a stale
    // name in the record.
    obs_apply_response(status, "GetSceneList", parse(R"({"scenes":[]})"));
    EXPECT_EQ(status.scene, "");
    obs_apply_response(status, "GetStreamStatus", parse(R"({"outputActive":true})"));
    obs_apply_response(status, "GetRecordStatus", parse(R"({"outputActive":true})"));
    EXPECT_TRUE(status.live && status.recording);
    // Both flags are true at this point, so the false expected below can only come from these two
    // replies: 1 is not a boolean, and null data has no outputActive.
    obs_apply_response(status, "GetStreamStatus", parse(R"({"outputActive":1})"));
    obs_apply_response(status, "GetRecordStatus", nullptr);
    EXPECT_FALSE(status.live || status.recording);
    // Stats are stored whole with no check of their shape, so even an array is kept.
    obs_apply_response(status, "GetStats", parse("[1]"));
    EXPECT_EQ(status.stats, parse("[1]"));
    // The reply to a scene change leaves the whole record alone, even when its data carries the
    // key that GetSceneList is read for. The new scene reaches the record through the
    // CurrentProgramSceneChanged event instead.
    const ObsStatus before = status;
    obs_apply_response(status, "SetCurrentProgramScene", parse(R"({"currentProgramSceneName":"X"})"));
    EXPECT_EQ(status, before);
}

TEST(ObsStatusUpdates, EventsSetSceneStreamAndRecording) {
    // scene, live and recording are the values expected after the event. A known event with
    // missing or mistyped data resets its own field, to "" or false, while an unknown or malformed
    // event changes nothing: SceneRemoved naming the current scene "S" still leaves "S" in place.
    struct Case {
        const char* event;
        std::string scene;
        bool live;
        bool recording;
    };
    // Each case starts from scene "S", live and recording true.
    const Case cases[] = {
        {R"({"op":5,"d":{"eventType":"CurrentProgramSceneChanged","eventData":{"sceneName":"Scene B"}}})", "Scene B", true, true},
        {R"({"op":5,"d":{"eventType":"CurrentProgramSceneChanged","eventData":{"sceneName":3}}})", "", true, true},
        {R"({"op":5,"d":{"eventType":"StreamStateChanged","eventData":{"outputActive":false}}})", "S", false, true},
        {R"({"op":5,"d":{"eventType":"StreamStateChanged"}})", "S", false, true},
        {R"({"op":5,"d":{"eventType":"RecordStateChanged","eventData":{"outputActive":"yes"}}})", "S", true, false},
        {R"({"op":5,"d":{"eventType":"SceneRemoved","eventData":{"sceneName":"S"}}})", "S", true, true},
        {R"({"op":5,"d":{"eventType":5}})", "S", true, true},
        {R"({"op":5,"d":[1]})", "S", true, true},
    };
    for (const auto& c : cases) {
        // A fresh record for each case keeps one event's effect out of the next. Both flags start
        // as true because the default false would hide a reset.
        ObsStatus status;
        status.scene = "S";
        status.live = status.recording = true;
        status.stats = parse(R"({"k":1})");
        obs_apply_event(status, parse(c.event));
        EXPECT_EQ(status.scene, c.scene) << c.event;
        EXPECT_EQ(status.live, c.live) << c.event;
        EXPECT_EQ(status.recording, c.recording) << c.event;
        // Stats and state belong to other paths, so no event here may touch them; state keeps its
        // initial value although the events arrived.
        EXPECT_EQ(status.stats, parse(R"({"k":1})"));
        EXPECT_EQ(status.state, "disconnected");
    }
}

// The record's own keys keep a fixed order that is not alphabetical, while the free-form stats
// object is written with sorted keys: {"b":1,"a":2.5} comes out with a first. An unset error is
// written as null, not left out.
TEST(ObsStatusRecord, InitialValueAndJsonForms) {
    ObsStatus status;
    EXPECT_EQ(obs_status_to_text(status), R"({"state":"disconnected","error":null,"live":false,"recording":false,"scene":"","stats":{}})");
    status.error = "x";
    status.stats = parse(R"({"b":1,"a":2.5})");
    EXPECT_EQ(obs_status_to_text(status),
              R"({"state":"disconnected","error":"x","live":false,"recording":false,"scene":"","stats":{"a":2.5,"b":1}})");
    EXPECT_EQ(obs_status_to_value(status)["error"], "x");
}

// The config is accepted as an object with named fields or as an array in the order host, port.
TEST(ObsConfigRecord, DecodesBothShapesAndRefusesOthers) {
    auto object = obs_config_from_value(parse(R"({"host":"localhost","port":4455})"));
    ASSERT_TRUE(object.ok());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(*object, (ObsConfig{"localhost", 4455}));
    auto array = obs_config_from_value(parse(R"(["::1",65535])"));
    ASSERT_TRUE(array.ok());
    EXPECT_EQ(*array, (ObsConfig{"::1", 65535}));

    struct Case {
        const char* value;
        const char* error;
    };
    // The decoder is strict about shape as well as range. Too few and too many array elements have
    // different texts, an extra key is refused even when host and port are fine, and 65536 is the
    // first port above what 16 bits hold.
    const Case refused[] = {
        {"null", "invalid type: null, expected struct ObsConfig"},
        {R"("x")", "invalid type: string \"x\", expected struct ObsConfig"},
        {R"(["h"])", "invalid length 1, expected struct ObsConfig with 2 elements"},
        {R"(["h",1,2])", "invalid length 3, expected fewer elements in array"},
        {R"({"host":"h"})", "missing field `port`"},
        {R"({"host":"h","port":1,"x":1})", "unknown field `x`, expected `host` or `port`"},
        {R"({"host":"h","port":65536})", "invalid value: integer `65536`, expected u16"},
        {R"({"host":"h","port":-1})", "invalid value: integer `-1`, expected u16"},
    };
    for (const auto& c : refused) {
        auto out = obs_config_from_value(parse(c.value));
        ASSERT_FALSE(out.ok()) << c.value;
        EXPECT_EQ(out.error(), c.error) << c.value;
    }
    EXPECT_EQ(obs_config_to_text(ObsConfig{"a\"b", 7}), R"({"host":"a\"b","port":7})");
}

TEST(ObsBackoff, DoublesToTheCapAndSaturates) {
    std::vector<std::uint64_t> steps;
    // Starting from 1 with a cap of 30, the step after 16 would be 32 and is cut to 30, where it
    // stays.
    std::uint64_t backoff = 1;
    for (int i = 0; i < 8; ++i) {
        steps.push_back(backoff);
        backoff = obs_next_backoff(backoff, 30);
    }
    EXPECT_EQ(steps, (std::vector<std::uint64_t>{1, 2, 4, 8, 16, 30, 30, 30}));
    // Doubling the largest value has to stick at the maximum; plain unsigned arithmetic would wrap
    // to UINT64_MAX - 1.
    EXPECT_EQ(obs_next_backoff(UINT64_MAX, UINT64_MAX), UINT64_MAX);
    // The wait is the step count times the unit plus the jitter: 4 * 1000 ms + 499 ms = 4499 ms.
    // When that product does not fit, the result is held at the largest millisecond count instead
    // of turning negative.
    EXPECT_EQ(obs_backoff_wait(4, std::chrono::seconds(1), std::chrono::milliseconds(499)), std::chrono::milliseconds(4499));
    EXPECT_EQ(obs_backoff_wait(UINT64_MAX, std::chrono::seconds(1), std::chrono::milliseconds(5)),
              std::chrono::milliseconds(INT64_MAX));
}

TEST(ObsBackoff, FinalFailuresNeedANewTarget) {
    // These failures end the retries, since the same target and password would fail again. The
    // explicit string_view gives the braced list a single element type, which the loop needs to
    // deduce it.
    for (std::string_view text : {obs_text::kAuthRejected, obs_text::kAuthRejectedPassword, obs_text::kPasswordMissing,
                                  std::string_view(kSecretReadFailed)})
        EXPECT_TRUE(obs_is_final_failure(text)) << text;
    for (std::string_view text : {obs_text::kNeedsV5, obs_text::kSaltMissing, obs_text::kChallengeMissing,
                                  obs_text::kConnectRefused, obs_text::kConnectTimeout, obs_text::kNoFrame})
        EXPECT_FALSE(obs_is_final_failure(text)) << text;
}

TEST(ObsRequestData, ChecksSceneRequests) {
    const std::string name160(160, 'a');
    // The limit of 160 counts characters, not bytes: this name is 160 * 3 = 480 bytes long and
    // passes, while 161 letters "a" are refused.
    std::string name160_wide;
    for (int i = 0; i < 160; ++i) name160_wide += "\xE6\x97\xA5";  // 日
    struct Case {
        const char* type;
        Json data;
        std::string_view error;  // empty: passes
    };
    // Requests that need no data pass whatever they are given. A missing or non-string name
    // differs from a blank or overlong one in its text, and blank includes the wide space U+3000.
    // Item ids run up to INT64_MAX; one more only fits as unsigned and is refused, as are -1, 2.5
    // and "3".
    const Case cases[] = {
        {"GetStats", nullptr, ""},
        {"StartRecord", "anything", ""},
        {"SetCurrentProgramScene", nullptr, obs_text::kMissingScene},
        {"SetCurrentProgramScene", Json::array({"Scene"}), obs_text::kMissingScene},
        {"GetSceneItemList", Json{{"sceneName", 1}}, obs_text::kMissingScene},
        {"SetCurrentProgramScene", Json{{"sceneName", " \t\u3000"}}, kNameMessage},
        {"SetCurrentProgramScene", Json{{"sceneName", name160 + "a"}}, kNameMessage},
        {"SetCurrentProgramScene", Json{{"sceneName", name160}}, ""},
        {"SetCurrentProgramScene", Json{{"sceneName", name160_wide}}, ""},
        {"SetCurrentProgramScene", Json{{"sceneName", " Scene A "}, {"extra", true}}, ""},
        {"SetSceneItemEnabled", Json{{"sceneName", "S"}, {"sceneItemId", 2}, {"sceneItemEnabled", true}}, ""},
        {"SetSceneItemEnabled", Json{{"sceneName", "S"}, {"sceneItemId", INT64_MAX}, {"sceneItemEnabled", false}}, ""},
        {"SetSceneItemEnabled", Json{{"sceneName", "S"}, {"sceneItemId", -1}, {"sceneItemEnabled", true}}, obs_text::kBadItem},
        {"SetSceneItemEnabled", Json{{"sceneName", "S"}, {"sceneItemId", 2.5}, {"sceneItemEnabled", true}}, obs_text::kBadItem},
        {"SetSceneItemEnabled", Json{{"sceneName", "S"}, {"sceneItemId", "3"}, {"sceneItemEnabled", true}}, obs_text::kBadItem},
        {"SetSceneItemEnabled", Json{{"sceneName", "S"}, {"sceneItemId", std::uint64_t(INT64_MAX) + 1}, {"sceneItemEnabled", true}},
         obs_text::kBadItem},
        {"SetSceneItemEnabled", Json{{"sceneName", "S"}, {"sceneItemId", 2}, {"sceneItemEnabled", "true"}}, obs_text::kBadItem},
        {"SetSceneItemEnabled", Json{{"sceneName", "S"}, {"sceneItemId", 2}}, obs_text::kBadItem},
    };
    for (const auto& c : cases) {
        auto out = obs_check_request_data(c.type, c.data);
        if (c.error.empty()) {
            EXPECT_TRUE(out.ok()) << c.type << " " << c.data.dump();
        } else {
            // A fatal check, because out.error() below may only be read from a failed result.
            ASSERT_FALSE(out.ok()) << c.type << " " << c.data.dump();
            EXPECT_EQ(out.error(), c.error) << c.type << " " << c.data.dump();
        }
    }
}

TEST(ObsAllowList, NamesCapabilitiesPerAsker) {
    // Null means that the request is not on the list. The lookup is exact, so "getstats" is not
    // found either.
    EXPECT_EQ(obs_allowed_request("GetVersion"), nullptr);
    EXPECT_EQ(obs_allowed_request("getstats"), nullptr);
    const auto* scene = obs_allowed_request("SetCurrentProgramScene");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->capability_from_front_end, "obs.write");
    EXPECT_EQ(scene->capability_from_rule, "automation.obs");
    EXPECT_EQ(obs_allowed_request("StartRecord")->capability_from_rule, "obs.record");
    // An empty capability is not the same as a null entry: the request is allowed and names no
    // permission for the front end.
    EXPECT_TRUE(obs_allowed_request("GetSceneItemList")->capability_from_front_end.empty());
}

}  // namespace
}  // namespace vornalith
