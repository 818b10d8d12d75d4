#include "state/DataModel.h"

#include <stdexcept>

namespace quillo {

namespace {
using Field = int32_t DataModel::*;
constexpr std::array<Field, kCategories> kTempo = {
    &DataModel::mv_tempoA, &DataModel::mv_tempoB, &DataModel::mv_tempoC, &DataModel::mv_tempoD,
    &DataModel::mv_tempoE, &DataModel::mv_tempoF, &DataModel::mv_tempoG, &DataModel::mv_tempoH,
    &DataModel::mv_tempoI, &DataModel::mv_tempoJ, &DataModel::mv_tempoK, &DataModel::mv_tempoL,
    &DataModel::mv_tempoM, &DataModel::mv_tempoN, &DataModel::mv_tempoO, &DataModel::mv_tempoP,
    &DataModel::mv_tempoQ, &DataModel::mv_tempoR, &DataModel::mv_tempoS, &DataModel::mv_tempoT,
    &DataModel::mv_tempoU, &DataModel::mv_tempoV, &DataModel::mv_tempoW, &DataModel::mv_tempoX,
    &DataModel::mv_tempoY, &DataModel::mv_tempoZ, &DataModel::mv_tempoAA, &DataModel::mv_tempoAB};
}  // namespace

int32_t DataModel::*DataModel::mv_tempo_field(int index) {
  if (index < 0 || index >= kCategories) throw std::out_of_range("category index");
  return kTempo[static_cast<size_t>(index)];
}

int32_t& DataModel::mv_tempo(int index) { return this->*mv_tempo_field(index); }

int32_t DataModel::mv_tempo(int index) const { return const_cast<DataModel*>(this)->mv_tempo(index); }

std::string DataModel::mv_letter(int index) {
  if (index < 26) return std::string(1, static_cast<char>('A' + index));
  return std::string("A") + static_cast<char>('A' + index - 26);
}

DataModel& DataModel::instance() {
  static DataModel model;
  return model;
}

void DataModel::reset() { instance() = DataModel{}; }

}  // namespace quillo
