// User record encode/decode (MS-NRBF) with a PlayerCards_Array of 50 own items,
// the JSON text the item store writes (indented). Run by hand:
//   quillo_bench --benchmark_filter=Record

#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "state/record/PlayerData.h"
#include "state/record/nrbf.h"

namespace {

// Builds one user record in memory and times turning it into bytes, reading those bytes back, and
// the two together. The three benchmarks take their data from the same function, so their times
// are for the same content. No file is touched here: file_bytes is the length of the encoded
// buffer.
quillo::PlayerData fifty_item_record() {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (int k = 0; k < 50; ++k) {
    // Ids wrap after 28, so they repeat within the list: k = 30 gives id 2, and its rotation is 30
    // % 4 = 2 quarter turns, "180".
    items.push_back({{"id", k % 28},
                     {"tipo", "1"},
                     {"imagem", "userImg_2024" + std::to_string(351234560 + k)},
                     {"texto", "coração " + std::to_string(k)},
                     {"audio", "userAudio_2024" + std::to_string(357777770 + k)},
                     {"rotacao", std::to_string((k % 4) * 90)}});
  }
  quillo::PlayerData r;
  r.matricula = "20231234";
  r.email = "NULL";
  r.my_photo = "userImg_foto_2024351234567.jpg";
  // The whole list goes into the record as one indented string, so the encoder meets a single long
  // text and not fifty objects.
  r.PlayerCards_Array = nlohmann::ordered_json{{"Items", items}}.dump(4);
  r.ww_total = 4;
  r.ar_total = 2;
  r.mv_total = 28;
  r.mv_tempoD = 62;
  return r;
}

void BM_RecordEncode(benchmark::State& state) {
  const quillo::PlayerData r = fifty_item_record();
  size_t bytes = 0;
  for (auto _ : state) {
    auto out = quillo::write_record(r);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RecordEncode)->Unit(benchmark::kMicrosecond);

void BM_RecordDecode(benchmark::State& state) {
  // Encoded once before the loop, so only the reading is timed.
  const auto bytes = quillo::write_record(fifty_item_record());
  for (auto _ : state) {
    auto r = quillo::read_record(bytes);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_RecordDecode)->Unit(benchmark::kMicrosecond);

void BM_RecordEncodeDecode(benchmark::State& state) {
  const quillo::PlayerData r = fifty_item_record();
  for (auto _ : state) {
    auto back = quillo::read_record(quillo::write_record(r));
    // The failure test comes first because value() may be asked only of a result that holds a
    // record. The comparison is part of the measured time.
    if (!back || !(back.value() == r)) state.SkipWithError("round trip differs");
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_RecordEncodeDecode)->Unit(benchmark::kMicrosecond);

}  // namespace
