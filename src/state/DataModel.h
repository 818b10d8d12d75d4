#pragma once
// The process-wide app state: one record that every screen reads and writes directly.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/record_fields.h"

namespace quillo {

// A text that may be absent; absent and empty are different values.
using Text = std::optional<std::string>;

// An absent text shows as nothing when appended to another text.
inline const std::string& shown(const Text& t) {
  static const std::string empty;
  return t ? *t : empty;
}

inline constexpr int kMaxUsers = 100;
inline constexpr int kCategories = 28;

struct DataModel {
  Text projectName = std::string("userinfo_");
  int32_t totFiles = 0;
  std::optional<nlohmann::json> DB_Array;
  int32_t id_list = 0;
  // Members 1 to 50 of the user record (state/record_fields.h), in the record's order.
#define QUILLO_DECLARE_TEXT(n, initial) Text n = initial;
#define QUILLO_DECLARE_INT(n, initial) int32_t n = initial;
#define QUILLO_DECLARE_BOOL(n, initial) bool n = initial;
  QUILLO_RECORD_FIELDS(QUILLO_DECLARE_TEXT, QUILLO_DECLARE_INT, QUILLO_DECLARE_BOOL)
#undef QUILLO_DECLARE_TEXT
#undef QUILLO_DECLARE_INT
#undef QUILLO_DECLARE_BOOL
  bool logado = false;
  std::array<Text, kMaxUsers> users{};
  int32_t clicks = 0;
  // Shared by reference: the category menu keeps and hands back this same array.
  std::shared_ptr<std::vector<int32_t>> mv_clicks = std::make_shared<std::vector<int32_t>>(kCategories, 0);
  // Records that could not be read and were set aside, not yet told to the student: the user id
  // and the name the file was kept under. Not part of the record; the user picker tells them.
  std::vector<std::pair<std::string, std::string>> kept_aside;

  // Category index 0..27 → mv_tempoA … mv_tempoAB.
  int32_t& mv_tempo(int index);
  int32_t mv_tempo(int index) const;
  // The field itself, for tables of fields.
  static int32_t DataModel::*mv_tempo_field(int index);
  // Letter suffix of a category's time field: "A" … "Z", "AA", "AB".
  static std::string mv_letter(int index);

  // The one app state of the process.
  static DataModel& instance();
  // Back to the initial values of process start (tests use it between cases).
  static void reset();
};

}  // namespace quillo
