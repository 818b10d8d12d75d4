/*
 * Holds the single app state and reaches its category time fields by number. One table, generated
 * from the field list, supplies both field and letters, so the two cannot drift apart.
 */
#include "state/DataModel.h"

#include <iterator>
#include <stdexcept>
#include <string>

namespace quillo {

namespace {
using Field = int32_t DataModel::*;
struct Tempo {
  Field field;
  const char* name;
};
#define QUILLO_TEMPO(n, initial) Tempo{&DataModel::n, #n},
constexpr Tempo kTempo[] = {QUILLO_MV_TEMPO_FIELDS(QUILLO_TEMPO)};
#undef QUILLO_TEMPO
static_assert(std::size(kTempo) == kCategories);
constexpr size_t kTempoPrefix = std::char_traits<char>::length("mv_tempo");
}  // namespace

int32_t DataModel::*DataModel::mv_tempo_field(int index) {
  if (index < 0 || index >= kCategories) throw std::out_of_range("category index");
  return kTempo[static_cast<size_t>(index)].field;
}

int32_t& DataModel::mv_tempo(int index) { return this->*mv_tempo_field(index); }

int32_t DataModel::mv_tempo(int index) const { return const_cast<DataModel*>(this)->mv_tempo(index); }

std::string DataModel::mv_letter(int index) {
  if (index < 0 || index >= kCategories) throw std::out_of_range("category index");
  // Skips the 8 characters of "mv_tempo", so "mv_tempoAA" at index 26 leaves "AA".
  return kTempo[static_cast<size_t>(index)].name + kTempoPrefix;
}

DataModel& DataModel::instance() {
  static DataModel model;
  return model;
}

// Assigns into the same object, so references from instance() stay valid; mv_clicks becomes a new
// array that holders of the old one do not share.
void DataModel::reset() { instance() = DataModel{}; }

}  // namespace quillo
