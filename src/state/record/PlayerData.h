#pragma once
// The user record `PlayerData`: the 51 members that a record file holds, in the
// record's order, with the copy to and from the app state and the JSON form of the fixtures.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/DataModel.h"

namespace quillo {

// Either a value or the reason it could not be made. Nothing in the record code throws except
// the throwing convenience `player_data_from_json`.
template <class T>
class RecordResult {
 public:
  struct Failure {
    std::string reason;
  };

  RecordResult(T value) : v_(std::move(value)) {}  // NOLINT: implicit on purpose
  static RecordResult failure(std::string reason) { return RecordResult(Failure{std::move(reason)}); }

  bool ok() const { return std::holds_alternative<T>(v_); }
  explicit operator bool() const { return ok(); }
  // Precondition: ok().
  const T& value() const& { return std::get<T>(v_); }
  T& value() & { return std::get<T>(v_); }
  T&& value() && { return std::get<T>(std::move(v_)); }
  // The refusal reason; empty when ok().
  const std::string& error() const {
    static const std::string none;
    return ok() ? none : std::get<Failure>(v_).reason;
  }

 private:
  explicit RecordResult(Failure f) : v_(std::move(f)) {}
  std::variant<T, Failure> v_;
};

struct PlayerData {
  // Members 1 to 50 (state/record_fields.h), each at its zero value.
#define QUILLO_DECLARE_TEXT(n, initial) Text n;
#define QUILLO_DECLARE_INT(n, initial) int32_t n = 0;
#define QUILLO_DECLARE_BOOL(n, initial) bool n = false;
  QUILLO_RECORD_FIELDS(QUILLO_DECLARE_TEXT, QUILLO_DECLARE_INT, QUILLO_DECLARE_BOOL)
#undef QUILLO_DECLARE_TEXT
#undef QUILLO_DECLARE_INT
#undef QUILLO_DECLARE_BOOL
  // 28 zeros in a new record; a record read from a file may hold any number of elements.
  std::vector<int32_t> mv_clicks = std::vector<int32_t>(kCategories, 0);

  bool operator==(const PlayerData&) const = default;
};

// Description of the 51 members, in record order, made from state/record_fields.h, for code that
// walks them generically (the record reader and writer, the JSON form, the copy to and from the
// app state, the driver's state names). Exactly one record pointer is set, per `kind`, and the
// app state pointer of the same kind (none for mv_clicks, which the app state shares).
struct PlayerDataMember {
  enum class Kind { Text, Int32, Bool, Int32Array };
  std::string_view name;
  Kind kind;
  Text PlayerData::*text = nullptr;
  int32_t PlayerData::*int32 = nullptr;
  bool PlayerData::*boolean = nullptr;
  std::vector<int32_t> PlayerData::*array = nullptr;
  Text DataModel::*state_text = nullptr;
  int32_t DataModel::*state_int32 = nullptr;
  bool DataModel::*state_boolean = nullptr;
};
inline constexpr size_t kPlayerDataMemberCount = 51;
std::span<const PlayerDataMember> player_data_members();

// Save step 4: every member from the app state field of the same name; mv_clicks copies the
// contents of the app state's shared array (an app state without an array gives an empty one).
PlayerData from_app_state(const DataModel& model);
// Load step 4: every member into the app state field of the same name; the app state's
// mv_clicks becomes a new shared array holding the record's elements, whatever their number.
// Does not touch logado (the caller sets it) nor any field outside the record.
void to_app_state(const PlayerData& record, DataModel& model);

// The fixtures' JSON form: one object, the 51 members in order, null for an absent text.
// `.dump()` gives the fixtures' compact text. (nlohmann's dump throws on texts that are not valid
// UTF-8; read_record only yields valid UTF-8, other sources may need an error_handler.)
nlohmann::ordered_json to_json(const PlayerData& record);
// The reverse. Strict: the value must be an object holding exactly the 51 keys (no missing, no
// unknown key), texts as string or null, int32 members as integers within int32, bools as
// booleans, mv_clicks as an array of int32 integers. The failure names the key and the problem.
RecordResult<PlayerData> try_player_data_from_json(const nlohmann::json& j);
// Same, but throws std::runtime_error with the reason.
PlayerData player_data_from_json(const nlohmann::json& j);

}  // namespace quillo
