/*
 * Looks up one field of the shared DataModel by name and returns its value as text. The indexed
 * lists are tried first, then the record's member table, then a small map of other fields; a name
 * found nowhere gives nullopt.
 */
#include "app/state_fields.h"

#include <map>

#include "state/DataModel.h"
#include "state/record/PlayerData.h"

namespace quillo {

namespace {
std::string t(const Text& v) { return v ? *v : std::string("null"); }
std::string b(bool v) { return v ? "true" : "false"; }

// For "users[2]" the text after the bracket is "2]", and std::stoi stops at the "]" to give 2. A
// missing number or an index out of range gives nullopt.
std::optional<std::string> indexed(const std::string& field, const std::string& name, const DataModel& m) {
  if (field.rfind(name + "[", 0) != 0 || field.back() != ']') return std::nullopt;
  int k = -1;
  try {
    k = std::stoi(field.substr(name.size() + 1));
  } catch (...) {
    return std::nullopt;
  }
  if (name == "users") {
    if (k < 0 || k >= kMaxUsers) return std::nullopt;
    return t(m.users[static_cast<size_t>(k)]);
  }
  // The click list itself may be absent, so that is tested before its size.
  if (!m.mv_clicks || k < 0 || k >= static_cast<int>(m.mv_clicks->size())) return std::nullopt;
  return std::to_string((*m.mv_clicks)[static_cast<size_t>(k)]);
}
}  // namespace

std::optional<std::string> read_state_field(const std::string& field) {
  const DataModel& m = DataModel::instance();
  if (auto v = indexed(field, "users", m)) return v;
  if (auto v = indexed(field, "mv_clicks", m)) return v;
  // The record's members by the names of the record's own member table; then the few app state
  // fields outside the record.
  for (const PlayerDataMember& r : player_data_members()) {
    if (r.name != field) continue;
    // The member pointer that is set tells the field's type.
    if (r.state_text) return t(m.*r.state_text);
    if (r.state_int32) return std::to_string(m.*r.state_int32);
    if (r.state_boolean) return b(m.*r.state_boolean);
  }
  // Built anew on each call, so the values are current.
  const std::map<std::string, std::string> others = {{"projectName", t(m.projectName)},
                                                     {"id_list", std::to_string(m.id_list)},
                                                     {"logado", b(m.logado)},
                                                     {"clicks", std::to_string(m.clicks)}};
  if (auto it = others.find(field); it != others.end()) return it->second;
  return std::nullopt;
}

}  // namespace quillo
