#include "app/state_fields.h"

#include <map>

#include "state/DataModel.h"

namespace quillo {

namespace {
std::string t(const Text& v) { return v ? *v : std::string("null"); }
std::string b(bool v) { return v ? "true" : "false"; }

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
  if (!m.mv_clicks || k < 0 || k >= static_cast<int>(m.mv_clicks->size())) return std::nullopt;
  return std::to_string((*m.mv_clicks)[static_cast<size_t>(k)]);
}
}  // namespace

std::optional<std::string> read_state_field(const std::string& field) {
  const DataModel& m = DataModel::instance();
  if (auto v = indexed(field, "users", m)) return v;
  if (auto v = indexed(field, "mv_clicks", m)) return v;
  const std::map<std::string, std::string> fields = {
      {"projectName", t(m.projectName)}, {"id_list", std::to_string(m.id_list)},
      {"localidade", std::to_string(m.localidade)}, {"matricula", t(m.matricula)}, {"email", t(m.email)},
      {"logado", b(m.logado)}, {"ww_selo1", b(m.ww_selo1)}, {"ww_selo2", b(m.ww_selo2)},
      {"ww_selo3", b(m.ww_selo3)}, {"ww_selo4", b(m.ww_selo4)}, {"my_photo", t(m.my_photo)},
      {"ultima_rotacao", std::to_string(m.ultima_rotacao)}, {"PlayerCards_Array", t(m.PlayerCards_Array)},
      {"ww_feitas", std::to_string(m.ww_feitas)}, {"ww_total", std::to_string(m.ww_total)},
      {"ww_tempoA", std::to_string(m.ww_tempoA)}, {"ww_tempoB", std::to_string(m.ww_tempoB)},
      {"ww_tempoC", std::to_string(m.ww_tempoC)}, {"ww_tempoD", std::to_string(m.ww_tempoD)},
      {"ar_feitas", std::to_string(m.ar_feitas)}, {"ar_total", std::to_string(m.ar_total)},
      {"ar_tempoA", std::to_string(m.ar_tempoA)}, {"ar_tempoB", std::to_string(m.ar_tempoB)},
      {"mv_feitas", std::to_string(m.mv_feitas)}, {"mv_total", std::to_string(m.mv_total)},
      {"clicks", std::to_string(m.clicks)}};
  if (auto it = fields.find(field); it != fields.end()) return it->second;
  for (int k = 0; k < kCategories; ++k)
    if (field == "mv_tempo" + DataModel::mv_letter(k)) return std::to_string(m.mv_tempo(k));
  return std::nullopt;
}

}  // namespace quillo
