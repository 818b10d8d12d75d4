#pragma once
// Reading server answers as JSON without trusting them: a parse that never throws and refuses
// absurd nesting (printing or walking such a document would recurse without bound).

#include <string>

#include <nlohmann/json.hpp>

namespace quillo {

inline constexpr int kMaxAnswerDepth = 64;

// The parsed answer, or a discarded value with `why` set ("not JSON", "nests deeper than …").
nlohmann::json parse_answer(const std::string& body, std::string& why);

}  // namespace quillo
