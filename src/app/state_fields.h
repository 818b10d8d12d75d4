#pragma once
// The app state's fields as text, by name, for scripted checks ("expect state email …").

#include <optional>
#include <string>

namespace quillo {

// Absent texts read as "null", flags as "true"/"false"; users[k] and mv_clicks[k] by index.
std::optional<std::string> read_state_field(const std::string& field);

}  // namespace quillo
