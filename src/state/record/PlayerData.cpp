#include "state/record/PlayerData.h"

#include <array>
#include <limits>
#include <stdexcept>

namespace quillo {

namespace {

using K = PlayerDataMember::Kind;

#define QUILLO_TEXT(n) PlayerDataMember{#n, K::Text, &PlayerData::n, nullptr, nullptr, nullptr}
#define QUILLO_INT(n) PlayerDataMember{#n, K::Int32, nullptr, &PlayerData::n, nullptr, nullptr}
#define QUILLO_BOOL(n) PlayerDataMember{#n, K::Bool, nullptr, nullptr, &PlayerData::n, nullptr}

const std::array<PlayerDataMember, kPlayerDataMemberCount> kMembers = {
    QUILLO_TEXT(matricula),  QUILLO_TEXT(email),      QUILLO_INT(localidade),
    QUILLO_BOOL(ww_selo1),   QUILLO_BOOL(ww_selo2),   QUILLO_BOOL(ww_selo3),
    QUILLO_BOOL(ww_selo4),   QUILLO_TEXT(my_photo),   QUILLO_INT(ultima_rotacao),
    QUILLO_TEXT(PlayerCards_Array),
    QUILLO_INT(ww_feitas),   QUILLO_INT(ww_total),    QUILLO_INT(ww_tempoA),
    QUILLO_INT(ww_tempoB),   QUILLO_INT(ww_tempoC),   QUILLO_INT(ww_tempoD),
    QUILLO_INT(ar_feitas),   QUILLO_INT(ar_total),    QUILLO_INT(ar_tempoA),
    QUILLO_INT(ar_tempoB),   QUILLO_INT(mv_feitas),   QUILLO_INT(mv_total),
    QUILLO_INT(mv_tempoA),   QUILLO_INT(mv_tempoB),   QUILLO_INT(mv_tempoC),
    QUILLO_INT(mv_tempoD),   QUILLO_INT(mv_tempoE),   QUILLO_INT(mv_tempoF),
    QUILLO_INT(mv_tempoG),   QUILLO_INT(mv_tempoH),   QUILLO_INT(mv_tempoI),
    QUILLO_INT(mv_tempoJ),   QUILLO_INT(mv_tempoK),   QUILLO_INT(mv_tempoL),
    QUILLO_INT(mv_tempoM),   QUILLO_INT(mv_tempoN),   QUILLO_INT(mv_tempoO),
    QUILLO_INT(mv_tempoP),   QUILLO_INT(mv_tempoQ),   QUILLO_INT(mv_tempoR),
    QUILLO_INT(mv_tempoS),   QUILLO_INT(mv_tempoT),   QUILLO_INT(mv_tempoU),
    QUILLO_INT(mv_tempoV),   QUILLO_INT(mv_tempoW),   QUILLO_INT(mv_tempoX),
    QUILLO_INT(mv_tempoY),   QUILLO_INT(mv_tempoZ),   QUILLO_INT(mv_tempoAA),
    QUILLO_INT(mv_tempoAB),
    PlayerDataMember{"mv_clicks", K::Int32Array, nullptr, nullptr, nullptr, &PlayerData::mv_clicks},
};

#undef QUILLO_TEXT
#undef QUILLO_INT
#undef QUILLO_BOOL

// Record member ↔ app state field of the same name. One list, so a name cannot be missed in
// one direction only.
template <class F>
void for_each_field(F&& f) {
#define QUILLO_FIELD(n) f(&PlayerData::n, &DataModel::n)
  QUILLO_FIELD(matricula);  QUILLO_FIELD(email);     QUILLO_FIELD(localidade);
  QUILLO_FIELD(ww_selo1);   QUILLO_FIELD(ww_selo2);  QUILLO_FIELD(ww_selo3);  QUILLO_FIELD(ww_selo4);
  QUILLO_FIELD(my_photo);   QUILLO_FIELD(ultima_rotacao);  QUILLO_FIELD(PlayerCards_Array);
  QUILLO_FIELD(ww_feitas);  QUILLO_FIELD(ww_total);  QUILLO_FIELD(ww_tempoA); QUILLO_FIELD(ww_tempoB);
  QUILLO_FIELD(ww_tempoC);  QUILLO_FIELD(ww_tempoD);
  QUILLO_FIELD(ar_feitas);  QUILLO_FIELD(ar_total);  QUILLO_FIELD(ar_tempoA); QUILLO_FIELD(ar_tempoB);
  QUILLO_FIELD(mv_feitas);  QUILLO_FIELD(mv_total);
  QUILLO_FIELD(mv_tempoA);  QUILLO_FIELD(mv_tempoB); QUILLO_FIELD(mv_tempoC); QUILLO_FIELD(mv_tempoD);
  QUILLO_FIELD(mv_tempoE);  QUILLO_FIELD(mv_tempoF); QUILLO_FIELD(mv_tempoG); QUILLO_FIELD(mv_tempoH);
  QUILLO_FIELD(mv_tempoI);  QUILLO_FIELD(mv_tempoJ); QUILLO_FIELD(mv_tempoK); QUILLO_FIELD(mv_tempoL);
  QUILLO_FIELD(mv_tempoM);  QUILLO_FIELD(mv_tempoN); QUILLO_FIELD(mv_tempoO); QUILLO_FIELD(mv_tempoP);
  QUILLO_FIELD(mv_tempoQ);  QUILLO_FIELD(mv_tempoR); QUILLO_FIELD(mv_tempoS); QUILLO_FIELD(mv_tempoT);
  QUILLO_FIELD(mv_tempoU);  QUILLO_FIELD(mv_tempoV); QUILLO_FIELD(mv_tempoW); QUILLO_FIELD(mv_tempoX);
  QUILLO_FIELD(mv_tempoY);  QUILLO_FIELD(mv_tempoZ); QUILLO_FIELD(mv_tempoAA); QUILLO_FIELD(mv_tempoAB);
#undef QUILLO_FIELD
}

std::string type_name(const nlohmann::json& v) {
  if (v.is_number_float()) return "a non-integer number";
  if (v.is_number()) return "a number";
  return std::string("a ") + v.type_name();
}

bool as_int32(const nlohmann::json& v, int32_t& out) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
    out = static_cast<int32_t>(u);
    return true;
  }
  if (v.is_number_integer()) {
    const auto s = v.get<int64_t>();
    if (s < std::numeric_limits<int32_t>::min() || s > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(s);
    return true;
  }
  return false;
}

}  // namespace

std::span<const PlayerDataMember> player_data_members() { return kMembers; }

PlayerData from_app_state(const DataModel& model) {
  PlayerData r;
  for_each_field([&](auto PlayerData::*dst, auto DataModel::*src) { r.*dst = model.*src; });
  r.mv_clicks = model.mv_clicks ? *model.mv_clicks : std::vector<int32_t>{};
  return r;
}

void to_app_state(const PlayerData& record, DataModel& model) {
  for_each_field([&](auto PlayerData::*src, auto DataModel::*dst) { model.*dst = record.*src; });
  model.mv_clicks = std::make_shared<std::vector<int32_t>>(record.mv_clicks);
}

nlohmann::ordered_json to_json(const PlayerData& record) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (const auto& m : kMembers) {
    const std::string key(m.name);
    switch (m.kind) {
      case K::Text: {
        const Text& t = record.*m.text;
        j[key] = t ? nlohmann::ordered_json(*t) : nlohmann::ordered_json(nullptr);
        break;
      }
      case K::Int32: j[key] = record.*m.int32; break;
      case K::Bool: j[key] = record.*m.boolean; break;
      case K::Int32Array: j[key] = record.*m.array; break;
    }
  }
  return j;
}

RecordResult<PlayerData> try_player_data_from_json(const nlohmann::json& j) {
  using R = RecordResult<PlayerData>;
  if (!j.is_object()) return R::failure("the record must be a JSON object, found " + type_name(j));
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool known = false;
    for (const auto& m : kMembers) known = known || m.name == it.key();
    if (!known) return R::failure("unknown key \"" + it.key() + "\"");
  }
  PlayerData r;
  for (const auto& m : kMembers) {
    const std::string key(m.name);
    const auto it = j.find(key);
    if (it == j.end()) return R::failure("missing key \"" + key + "\"");
    const nlohmann::json& v = *it;
    switch (m.kind) {
      case K::Text:
        if (v.is_null()) r.*m.text = std::nullopt;
        else if (v.is_string()) r.*m.text = v.get<std::string>();
        else return R::failure("\"" + key + "\" must be a string or null, found " + type_name(v));
        break;
      case K::Int32:
        if (!as_int32(v, r.*m.int32))
          return R::failure("\"" + key + "\" must be an integer from -2147483648 to 2147483647, found " +
                            (v.is_number_integer() ? v.dump() : type_name(v)));
        break;
      case K::Bool:
        if (!v.is_boolean()) return R::failure("\"" + key + "\" must be true or false, found " + type_name(v));
        r.*m.boolean = v.get<bool>();
        break;
      case K::Int32Array: {
        if (!v.is_array()) return R::failure("\"" + key + "\" must be an array of integers, found " + type_name(v));
        std::vector<int32_t> a;
        a.reserve(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
          int32_t x = 0;
          if (!as_int32(v[i], x))
            return R::failure("\"" + key + "\"[" + std::to_string(i) +
                              "] must be an integer from -2147483648 to 2147483647, found " +
                              (v[i].is_number_integer() ? v[i].dump() : type_name(v[i])));
          a.push_back(x);
        }
        r.*m.array = std::move(a);
        break;
      }
    }
  }
  return r;
}

PlayerData player_data_from_json(const nlohmann::json& j) {
  auto r = try_player_data_from_json(j);
  if (!r) throw std::runtime_error(r.error());
  return std::move(r).value();
}

}  // namespace quillo
