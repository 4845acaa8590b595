/*
 * Keeps one compiled regex per pattern text in a shared cache, and turns a whole-text match or
 * each successive match into its list of group strings.
 */
#include "support/text_match.h"

#include <map>
#include <mutex>
#include <regex>

namespace vxtest {

namespace {

// Each pattern is compiled once: tests read many names with the same one.
const std::regex& Compiled(const std::string& pattern) {
    static std::mutex lock;
    static std::map<std::string, std::regex> patterns;
    // The lock lets tests on several threads share the cache; the returned reference stays valid
    // after the lock is released because std::map never moves its nodes on insertion.
    std::lock_guard guard(lock);
    auto at = patterns.find(pattern);
    // A malformed pattern throws std::regex_error while building the regex, so nothing is cached
    // for it.
    if (at == patterns.end()) at = patterns.emplace(pattern, std::regex(pattern)).first;
    return at->second;
}

std::vector<std::string> Groups(const std::smatch& m) {
    std::vector<std::string> groups;
    // A group that took no part in the match gives an empty string from str().
    for (const auto& group : m)
        groups.push_back(group.str());
    return groups;
}

} // namespace

std::optional<std::vector<std::string>> MatchWhole(const std::string& text,
                                                   const std::string& pattern) {
    std::smatch m;
    if (!std::regex_match(text, m, Compiled(pattern))) return std::nullopt;
    return Groups(m);
}

std::vector<std::vector<std::string>> MatchEach(const std::string& text,
                                                const std::string& pattern) {
    std::vector<std::vector<std::string>> matches;
    const std::regex& compiled = Compiled(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), compiled);
         it != std::sregex_iterator(); ++it)
        matches.push_back(Groups(*it));
    return matches;
}

} // namespace vxtest
