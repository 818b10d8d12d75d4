#include "platform/json/answer.h"

namespace quillo {

nlohmann::json parse_answer(const std::string& body, std::string& why) {
  bool too_deep = false;
  nlohmann::json j = nlohmann::json::parse(
      body,
      [&too_deep](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth > kMaxAnswerDepth) too_deep = true;
        return !too_deep;
      },
      false);
  why.clear();
  if (too_deep) {
    why = "nests deeper than " + std::to_string(kMaxAnswerDepth) + " levels";
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
  if (j.is_discarded()) why = "not JSON";
  return j;
}

}  // namespace quillo
