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
  int32_t localidade = 0;
  Text matricula = std::string();
  Text email;
  bool logado = false;
  bool ww_selo1 = false;
  bool ww_selo2 = false;
  bool ww_selo3 = false;
  bool ww_selo4 = false;
  Text my_photo = std::string();
  int32_t ultima_rotacao = 0;
  Text PlayerCards_Array = std::string();
  int32_t ww_feitas = 0;
  int32_t ww_total = 4;
  int32_t ww_tempoA = 0;
  int32_t ww_tempoB = 0;
  int32_t ww_tempoC = 0;
  int32_t ww_tempoD = 0;
  int32_t ar_feitas = 0;
  int32_t ar_total = 2;
  int32_t ar_tempoA = 0;
  int32_t ar_tempoB = 0;
  int32_t mv_feitas = 0;
  int32_t mv_total = 28;
  int32_t mv_tempoA = 0, mv_tempoB = 0, mv_tempoC = 0, mv_tempoD = 0, mv_tempoE = 0, mv_tempoF = 0,
          mv_tempoG = 0, mv_tempoH = 0, mv_tempoI = 0, mv_tempoJ = 0, mv_tempoK = 0, mv_tempoL = 0,
          mv_tempoM = 0, mv_tempoN = 0, mv_tempoO = 0, mv_tempoP = 0, mv_tempoQ = 0, mv_tempoR = 0,
          mv_tempoS = 0, mv_tempoT = 0, mv_tempoU = 0, mv_tempoV = 0, mv_tempoW = 0, mv_tempoX = 0,
          mv_tempoY = 0, mv_tempoZ = 0, mv_tempoAA = 0, mv_tempoAB = 0;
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
