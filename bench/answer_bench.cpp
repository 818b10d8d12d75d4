// Reading a server answer with the guarded JSON reader: a branch-directory-shaped answer just
// under the HTTP client's 8 MiB cap must parse in 0.2 s at most.
// Run: quillo_bench --benchmark_filter=Answer

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "platform/http/http_client.h"
#include "platform/json/answer.h"

namespace {

// An array of flat objects of text values (as the report and link answers are), grown until
// it fills `bytes`.
std::string answer_of(size_t bytes) {
  std::string s = "[";
  for (int k = 0; s.size() + 200 < bytes; ++k) {
    if (k > 0) s += ',';
    s += R"({"id":")" + std::to_string(k) + R"(","cidade":"São José dos Campos","uf":"SP",)" +
         R"("endereco":"Rua das Acácias, )" + std::to_string(k % 997) + R"(","unidade":"Centro","tipo":"1"})";
  }
  return s + "]";
}

void Goal_AnswerParse8MiB(benchmark::State& state) {
  const std::string body = answer_of(quillo::HttpClientOptions{}.max_body_bytes);
  constexpr double kGoalSeconds = 0.2;
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::string why;
    nlohmann::json j = quillo::parse_answer(body, why);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!why.empty() || !j.is_array()) state.SkipWithError(("not parsed: " + why).c_str());
    benchmark::DoNotOptimize(j);
  }
  const double per_parse = seconds / static_cast<double>(state.iterations());
  state.counters["goal"] = kGoalSeconds;
  state.counters["seconds"] = per_parse;
  state.counters["vs_goal"] = per_parse / kGoalSeconds;
  state.counters["answer_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(Goal_AnswerParse8MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

namespace {

// The library's own reader on the same answer, with no guard: what the guard costs.
void BM_AnswerPlainParse8MiB(benchmark::State& state) {
  const std::string body = answer_of(quillo::HttpClientOptions{}.max_body_bytes);
  for (auto _ : state) {
    nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
    benchmark::DoNotOptimize(j);
  }
}
BENCHMARK(BM_AnswerPlainParse8MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
