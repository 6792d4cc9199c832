/*
 * Keeps each interaction as one JSON body in a store row, with its ballots in rows of their own.
 * Entries arrive by two paths: enter_interaction is given an id, while apply_chat_command has to
 * find a fitting open row itself; both end in put_ballot. finish_interaction then reads the
 * ballots through draw_result and writes the closed body back. The cooldown map in CoreContext
 * lies outside the store, so PointTurn changes it before the transaction and has to restore it by
 * hand when that fails.
 */
#include "interactions/interactions.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "json/checks.hpp"
#include "json/unicode_case.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {

namespace text = interaction_text;

// The kinds a new interaction may have. The branches below compare against the same literals, so a
// kind added only here could be created, but entering or finishing it would answer kUnsupported.
constexpr std::array<std::string_view, 4> kInteractionKinds = {"poll", "wheel", "raffle", "challenge"};
constexpr std::string_view kPointCooldownPrefix = "points:";

Error failure(std::string_view message) { return Error{std::string(message)}; }

// A uniform index below `count` (at least 1) from the operating system's random source, without
// modulo bias.
Result<std::size_t> draw_index(std::size_t count) {
    // A count of 0 would divide by zero below, so draw_result refuses empty options and empty
    // ballots before it calls this.
    const std::uint64_t n = count;
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    // A multiple of n, so the accepted values spread evenly over the n remainders. For n = 10, top
    // ends in 5 and limit is top - 5; the six values from limit up are drawn again, or remainders
    // 0 to 5 would come up slightly more often.
    const std::uint64_t limit = top - top % n;
    while (true) {
        VORNALITH_TRY(auto bytes, random_bytes(sizeof(std::uint64_t)));
        std::uint64_t value = 0;
        for (std::uint8_t b : bytes) value = (value << 8) | b;
        if (value < limit) return std::size_t(value % n);
    }
}

// The stored interaction with the id, decoded.
Result<Interaction> load(InteractionRows& rows, std::string_view id) {
    // A store error is passed on as it is, while an absent row becomes kNotFound. An undecodable
    // body is an error here, unlike in apply_chat_command.
    VORNALITH_TRY(auto body, rows.body(id));
    if (!body) return failure(text::kNotFound);
    return interaction_from_json(*body);
}

// Counts the ballots per option, then joins the options that reach the highest count, in option
// order: votes 2, 0, 2 for A, B, C give "A · empate · C".
Result<std::string> poll_result(const Interaction& poll, const std::vector<StoredBallot>& ballots) {
    std::vector<std::int64_t> counts(poll.options.size(), 0);
    std::int64_t total = 0;
    for (const auto& ballot : ballots) {
        // A choice outside the options is left out of total as well, so a poll with only such
        // ballots has no votes.
        if (ballot.choice < 0 || std::uint64_t(ballot.choice) >= counts.size()) continue;
        ++counts[std::size_t(ballot.choice)];
        ++total;
    }
    // Also protects the next line: without options counts is empty, total stays 0, and the end
    // iterator is not dereferenced. A poll without votes would otherwise end as a tie of all its
    // options at 0.
    if (total == 0) return failure(text::kNoVotes);
    const std::int64_t most = *std::max_element(counts.begin(), counts.end());
    std::string result;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] != most) continue;
        // An empty result marks the first winner, which works because create_interaction refuses
        // blank options.
        if (!result.empty()) result += text::kTie;
        result += poll.options[i];
    }
    return result;
}

// How a drawn participant is named: the viewer's name from the points table, else the key
// without its source.
std::string participant_label(const StoredBallot& ballot) {
    if (!is_blank(ballot.name)) return ballot.name;
    // The first colon ends the source, so an id may hold colons itself: "src:a:b" is shown as
    // "a:b".
    const auto colon = ballot.participant.find(':');
    return colon == std::string::npos ? ballot.participant : ballot.participant.substr(colon + 1);
}

// Only works out the result; closing is left to finish_interaction. A failure here, such as a
// raffle nobody entered, therefore leaves the interaction open.
Result<std::string> draw_result(InteractionRows& rows, const Interaction& interaction) {
    if (interaction.kind == "poll") {
        VORNALITH_TRY(auto ballots, rows.ballots(interaction.id));
        return poll_result(interaction, ballots);
    }
    if (interaction.kind == "wheel") {
        if (interaction.options.empty()) return failure(text::kNoOptions);
        VORNALITH_TRY(std::size_t drawn, draw_index(interaction.options.size()));
        return interaction.options[drawn];
    }
    if (interaction.kind == "raffle") {
        VORNALITH_TRY(auto ballots, rows.ballots(interaction.id));
        if (ballots.empty()) return failure(text::kNobodyEntered);
        VORNALITH_TRY(std::size_t drawn, draw_index(ballots.size()));
        return participant_label(ballots[drawn]);
    }
    if (interaction.kind == "challenge") return std::string(text::kChallengeDone);
    return failure(text::kUnsupported);
}

// ---- chat ----

struct ChatCommand {
    enum class Kind { vote, join } kind;
    std::uint64_t option = 0;  // 1-based, for a vote
};

// "!vote N" (N decimal digits, at least 1; saturating) or "!join", in any letter case; what
// follows is not looked at.
std::optional<ChatCommand> parse_chat_command(std::string_view message) {
    std::size_t at = 0;
    const std::string first = to_lower_unicode(next_word(message, at));
    if (first == "!join") return ChatCommand{ChatCommand::Kind::join};
    if (first != "!vote") return std::nullopt;
    const std::string_view number = next_word(message, at);
    if (number.empty()) return std::nullopt;
    std::uint64_t option = 0;
    // "12" is built as 0, 1, 12. Saturating matters because a wrapped number could name a real
    // option: 18446744073709551617 would turn into 1, while the saturated value exceeds the option
    // limit and is ignored. One character that is no digit, as in "2a", discards the whole
    // command.
    for (char c : number) {
        if (c < '0' || c > '9') return std::nullopt;
        option = sat_add<std::uint64_t>(sat_mul<std::uint64_t>(option, 10), std::uint64_t(c - '0'));
    }
    // Zero must stop here, since apply_chat_command subtracts 1 from this unsigned number.
    if (option == 0) return std::nullopt;
    return ChatCommand{ChatCommand::Kind::vote, option};
}

// Enters the newest open interaction the command fits; nothing when none does. A row whose body
// no longer reads is passed over.
Status apply_chat_command(InteractionRows& rows, const ChatCommand& command, std::string_view participant) {
    VORNALITH_TRY(auto stored, rows.newest_first());
    for (const auto& row : stored) {
        auto interaction = interaction_from_json(row.body);
        if (!interaction || !interaction->open) continue;
        if (command.kind == ChatCommand::Kind::vote) {
            if (interaction->kind != "poll") continue;
            // The newest open poll settles the vote, and an older one is not tried. With three
            // options "!vote 3" stores choice 2 and "!vote 4" stores nothing.
            if (command.option > interaction->options.size()) return {};
            return rows.put_ballot(row.id, participant, std::int64_t(command.option - 1));
        }
        // Whichever of the two kinds is newer takes the entry: an open raffle behind a newer open
        // challenge gets nothing from "!join".
        if (interaction->kind == "raffle" || interaction->kind == "challenge")
            return rows.put_ballot(row.id, participant, 0);
    }
    return {};
}

// The viewer's turn for a point: taken now when the last one is 60 s old or more (or there is
// none), and given back when the transaction that writes it fails.
class PointTurn {
public:
    PointTurn(const CoreContext& ctx, std::string participant)
        : ctx_(ctx), key_(std::string(kPointCooldownPrefix) + std::move(participant)) {
        // The test and the write stay in one call, so that no other message of the viewer comes
        // between them and takes the same turn.
        ctx_.cooldowns.with([&](auto& fired) {
            const SteadyInstant now = ctx_.clock->steady_now();
            auto it = fired.find(key_);
            // An entry exactly 60 s old is due, one of 59 s is not.
            if (it != fired.end() && (it->second >= now || now - it->second < kPointInterval)) return;
            // Saved before the overwrite for give_back; it stays empty for a first message, where
            // give_back erases the entry instead.
            if (it != fired.end()) previous_ = it->second;
            fired.insert_or_assign(key_, now);
            due_ = true;
        });
    }
    bool due() const { return due_; }
    // Without this, a viewer whose point was not stored would still wait 60 s for the next chance.
    // A turn that was not taken changes nothing, which leaves the entry of an earlier message
    // alone.
    void give_back() {
        if (!due_) return;
        ctx_.cooldowns.with([&](auto& fired) {
            if (previous_) fired.insert_or_assign(key_, *previous_);
            else fired.erase(key_);
        });
    }

private:
    const CoreContext& ctx_;
    std::string key_;
    bool due_ = false;
    std::optional<SteadyInstant> previous_;
};

}  // namespace

bool is_interaction_kind(std::string_view kind) {
    return std::find(kInteractionKinds.begin(), kInteractionKinds.end(), kind) != kInteractionKinds.end();
}

Result<Interaction> create_interaction(Store& store, std::string_view name, std::string_view kind,
                                       std::vector<std::string> options, const Clock& clock) {
    VORNALITH_TRY_STATUS(check_name(name));
    if (!is_interaction_kind(kind)) return failure(text::kUnsupported);
    if (options.size() > kMaxInteractionOptions) return failure(text::kTooManyOptions);
    // Raffles and challenges may have no options at all.
    if ((kind == "wheel" || kind == "poll") && options.size() < 2) return failure(text::kTooFewOptions);
    for (const auto& option : options)
        if (!is_valid_name(option)) return failure(text::kBadOption);

    VORNALITH_TRY(std::string id, new_uuid_v4());
    Interaction interaction{std::move(id), std::string(name), std::string(kind), std::move(options), true,
                            std::nullopt, clock.now_ms()};
    // Counting and inserting share one transaction, so two creations cannot both see 199 rows and
    // end with 201.
    VORNALITH_TRY_STATUS(store.change_interactions([&](InteractionRows& rows) -> Status {
        VORNALITH_TRY(std::int64_t stored, rows.count());
        if (stored >= kMaxInteractions) return failure(text::kLimitReached);
        return rows.insert(interaction.id, interaction_to_json(interaction));
    }));
    return interaction;
}

// " Ana " and "ana" both become "manual:ana" and so share one ballot. Blank input leaves
// "manual:", which is_valid_participant refuses.
std::string manual_participant(std::string_view user) {
    return "manual:" + to_lower_unicode(trim_white_space(user));
}

bool is_valid_participant(std::string_view participant) {
    const auto colon = participant.find(':');
    // ":7", "src" and "src:" fail here, while "src:a:b" passes because only the first colon
    // separates.
    if (colon == 0 || colon == std::string_view::npos || colon + 1 == participant.size()) return false;
    if (count_chars(participant) > kMaxParticipantChars) return false;
    for (std::size_t i = 0; i < participant.size();) {
        const char32_t c = next_code_point(participant, i);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

Status enter_interaction(Store& store, std::string_view id, std::string_view participant, std::int64_t choice) {
    if (!is_valid_participant(participant)) return failure(text::kBadParticipant);
    return store.change_interactions([&](InteractionRows& rows) -> Status {
        // Loaded inside the transaction, so the open flag is tested on the same state that
        // receives the ballot.
        VORNALITH_TRY(Interaction interaction, load(rows, id));
        if (!interaction.open) return failure(text::kEnded);
        if (interaction.kind == "poll") {
            if (choice < 0 || std::uint64_t(choice) >= interaction.options.size()) return failure(text::kBadOption);
            return rows.put_ballot(interaction.id, participant, choice);
        }
        if (interaction.kind == "wheel") return failure(text::kNoParticipants);
        if (interaction.kind == "raffle" || interaction.kind == "challenge")
            return rows.put_ballot(interaction.id, participant, 0);
        return failure(text::kUnsupported);
    });
}

Result<std::string> finish_interaction(Store& store, std::string_view id) {
    std::string result;
    VORNALITH_TRY_STATUS(store.change_interactions([&](InteractionRows& rows) -> Status {
        VORNALITH_TRY(Interaction interaction, load(rows, id));
        if (!interaction.open) return failure(text::kAlreadyClosed);
        // Fills the variable outside the lambda, which is returned once the transaction has
        // succeeded.
        VORNALITH_TRY(result, draw_result(rows, interaction));
        interaction.open = false;
        interaction.result = result;
        // The closed flag and the result go out in one body, so neither is stored without the
        // other.
        return rows.replace_body(interaction.id, interaction_to_json(interaction));
    }));
    return result;
}

Status interactions_on_chat_event(const CoreContext& ctx, const Event& event) {
    if (event.simulated || event.historical || event.kind != "chat" || event.actor_id.empty()) return {};
    const std::string participant = event.source + ":" + event.actor_id;
    if (!is_valid_participant(participant)) return {};
    const auto command = parse_chat_command(event.message);
    // Constructing this already uses up the viewer's turn, so it comes after the checks that drop
    // the event regardless of its text.
    PointTurn point(ctx, participant);
    // Ordinary chatter within the 60 s ends here without opening a transaction.
    if (!command && !point.due()) return {};
    const std::string_view name =
        is_blank(event.user) ? std::string_view(event.actor_id) : std::string_view(event.user);
    Status done = ctx.store->change_interactions([&](InteractionRows& rows) -> Status {
        if (command) VORNALITH_TRY_STATUS(apply_chat_command(rows, *command, participant));
        if (point.due()) VORNALITH_TRY_STATUS(rows.add_point(participant, name));
        return {};
    });
    if (!done) point.give_back();
    return done;
}

}  // namespace vornalith
