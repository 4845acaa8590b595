// Regular expressions for tests, behind functions compiled once
// (text_match.cpp): <regex>'s templates cost a file that uses them more to
// compile than its tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vxtest {

// The groups of an ECMAScript pattern matching the whole of text, group 0
// the whole (a group that took no part reads as empty); nothing when it
// does not match.
std::optional<std::vector<std::string>> MatchWhole(const std::string& text,
                                                   const std::string& pattern);

// The groups of each match of the pattern in text, in order.
std::vector<std::vector<std::string>> MatchEach(const std::string& text,
                                                const std::string& pattern);

} // namespace vxtest
