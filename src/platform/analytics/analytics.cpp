/*
 * Writes events as JSON lines to a size-capped file, and counts recorded events by name.
 */
#include "platform/analytics/analytics.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/log/log.h"
#include "platform/text/utf8.h"

namespace quillo {

void FileAnalytics::event(const std::string& name, const EventData& data) {
  nlohmann::ordered_json j;
  j["event"] = text::sanitize(name);
  nlohmann::ordered_json d = nlohmann::ordered_json::object();
  // dump() throws on invalid UTF-8, hence the sanitize calls. A repeated key keeps its first
  // position but takes the last value.
  for (const auto& [k, v] : data) d[text::sanitize(k)] = text::sanitize(v);
  j["data"] = d;
  const std::string line = j.dump() + '\n';
  append_line_rotating(path_, line, cap_);
}

size_t RecordedAnalytics::count(const std::string& name) const {
  return static_cast<size_t>(std::count_if(events_.begin(), events_.end(), [&](const Event& e) { return e.name == name; }));
}

}  // namespace quillo
