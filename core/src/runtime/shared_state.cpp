/*
 * Keeps the set of live source names and the map of job tokens, running each access as a short
 * function under the lock of its Shared value. Results leave as copies, so callers hold no
 * reference into the guarded containers.
 */
#include "runtime/shared_state.hpp"

namespace vornalith {

void LiveSources::set(std::string_view source, bool live) const {
    names_.with([&](auto& names) {
        if (live) names.emplace(source);
        else if (auto it = names.find(source); it != names.end()) names.erase(it);
    });
}

bool LiveSources::any() const {
    return names_.with([](const auto& names) { return !names.empty(); });
}

bool LiveSources::contains(std::string_view source) const {
    return names_.with([&](const auto& names) { return names.find(source) != names.end(); });
}

std::vector<std::string> LiveSources::names() const {
    return names_.with([](const auto& names) { return std::vector<std::string>(names.begin(), names.end()); });
}

void RuleJobs::add(std::string job_id, CancellationToken token) const {
    // Adding an id that is already present replaces its token, and cancel_all then reaches only
    // the newer one.
    jobs_.with([&](auto& jobs) { jobs.insert_or_assign(std::move(job_id), std::move(token)); });
}

void RuleJobs::remove(std::string_view job_id) const {
    jobs_.with([&](auto& jobs) {
        if (auto it = jobs.find(job_id); it != jobs.end()) jobs.erase(it);
    });
}

std::size_t RuleJobs::size() const {
    return jobs_.with([](const auto& jobs) { return jobs.size(); });
}

void RuleJobs::cancel_all() const {
    // Works on a snapshot: a job added after this copy is not cancelled by this call.
    std::vector<CancellationToken> tokens = jobs_.with([](const auto& jobs) {
        std::vector<CancellationToken> out;
        out.reserve(jobs.size());
        for (const auto& [id, token] : jobs) out.push_back(token);
        return out;
    });
    for (const auto& token : tokens) token.cancel();
}

}  // namespace vornalith
