/*
 * Moves the user record between three forms: the PlayerData struct, the live DataModel and JSON.
 * One table, kMembers, gives each field's name, kind and member pointers, and the conversions loop
 * over it and switch on the kind, so they agree on fields and order. Reading JSON is strict: the
 * keys must match the table exactly and each value must fit its kind, or the whole record is
 * refused with a reason.
 */
#include "state/record/PlayerData.h"

#include <iterator>
#include <limits>
#include <stdexcept>

namespace quillo {

namespace {

using K = PlayerDataMember::Kind;

// The field name serves as JSON key, PlayerData member and DataModel member. Both structs must
// therefore spell it alike, and renaming it changes the key that is written and required on
// reading. Only the pointers for the row's kind are set; the rest are null.
#define QUILLO_TEXT(n, initial) \
  PlayerDataMember{#n, K::Text, &PlayerData::n, nullptr, nullptr, nullptr, &DataModel::n, nullptr, nullptr},
#define QUILLO_INT(n, initial) \
  PlayerDataMember{#n, K::Int32, nullptr, &PlayerData::n, nullptr, nullptr, nullptr, &DataModel::n, nullptr},
#define QUILLO_BOOL(n, initial) \
  PlayerDataMember{#n, K::Bool, nullptr, nullptr, &PlayerData::n, nullptr, nullptr, nullptr, &DataModel::n},

// mv_clicks is listed by hand without a DataModel pointer: the app state holds it behind a shared
// pointer, so the two app-state conversions copy it after their loops.
const PlayerDataMember kMembers[] = {
    QUILLO_RECORD_FIELDS(QUILLO_TEXT, QUILLO_INT, QUILLO_BOOL)
    PlayerDataMember{"mv_clicks", K::Int32Array, nullptr, nullptr, nullptr, &PlayerData::mv_clicks,
                     nullptr, nullptr, nullptr},
};
static_assert(std::size(kMembers) == kPlayerDataMemberCount);

#undef QUILLO_TEXT
#undef QUILLO_INT
#undef QUILLO_BOOL

std::string type_name(const nlohmann::json& v) {
  if (v.is_number_float()) return "a non-integer number";
  if (v.is_number()) return "a number";
  return std::string("a ") + v.type_name();
}

// Parsed non-negative integers are stored unsigned, and is_number_integer is true for them too, so
// the unsigned test comes first: 18446744073709551615 read as int64 would become -1 and pass. Here
// it is refused, as is 2147483648, while -2147483648 is taken. out is written only on success.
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
  for (const auto& m : kMembers) {
    switch (m.kind) {
      case K::Text: r.*m.text = model.*m.state_text; break;
      case K::Int32: r.*m.int32 = model.*m.state_int32; break;
      case K::Bool: r.*m.boolean = model.*m.state_boolean; break;
      case K::Int32Array: break;
    }
  }
  // A model without a click list gives an empty one, so null and empty look the same in the
  // record.
  r.mv_clicks = model.mv_clicks ? *model.mv_clicks : std::vector<int32_t>{};
  return r;
}

void to_app_state(const PlayerData& record, DataModel& model) {
  for (const auto& m : kMembers) {
    switch (m.kind) {
      case K::Text: model.*m.state_text = record.*m.text; break;
      case K::Int32: model.*m.state_int32 = record.*m.int32; break;
      case K::Bool: model.*m.state_boolean = record.*m.boolean; break;
      case K::Int32Array: break;
    }
  }
  // A new vector is allocated, so a holder of the old pointer keeps the old clicks, and the
  // model's pointer is non-null afterwards.
  model.mv_clicks = std::make_shared<std::vector<int32_t>>(record.mv_clicks);
}

nlohmann::ordered_json to_json(const PlayerData& record) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (const auto& m : kMembers) {
    const std::string key(m.name);
    switch (m.kind) {
      case K::Text: {
        const Text& t = record.*m.text;
        // An unset text is written as null, distinct from an empty string, and reads back as
        // unset.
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
  // Unknown keys are refused before any value is looked at; the second loop then refuses missing
  // ones.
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

// Runs the same checks, but a refusal is thrown with its reason as the message.
PlayerData player_data_from_json(const nlohmann::json& j) {
  auto r = try_player_data_from_json(j);
  if (!r) throw std::runtime_error(r.error());
  return std::move(r).value();
}

}  // namespace quillo
