// Speaking practice: how often the recogniser is right on voices the app did not bake, how soon
// it decides once the voice stopped, what it holds in memory and what its model adds to the
// packaged assets. Needs the build's test voices (speech_voices) and packaged model.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <mutex>
#include <thread>

#include "support/speech_voices.h"

namespace quillo {
namespace {

using namespace quillo::testing;

struct Tally {
  int correct = 0, accepted = 0;  // the card's word said
  int wrong = 0, wrong_accepted = 0;  // another word of the category said
};

struct Table {
  std::map<std::string, Tally> by_voice;
  std::set<std::string> held_out;
  int quiet = 0, quiet_accepted = 0;
  std::vector<double> decide_ms;
};

// Every card of every category, said right and said as the next card's word, by every voice;
// and the quiet clips against each category's first card. Spread over a few recognisers.
const Table& table() {
  static const Table t = [] {
    Table out;
    const VoiceIndex idx = read_voice_index();
    if (!idx.ok) return out;
    struct Job {
      std::string voice;
      size_t cat, k;
      bool wrong;
      std::string quiet;
    };
    std::vector<Job> jobs;
    std::vector<std::string> voices = idx.voices;
    voices.insert(voices.end(), idx.held_out.begin(), idx.held_out.end());
    out.held_out.insert(idx.held_out.begin(), idx.held_out.end());
    for (const auto& v : voices)
      for (size_t c = 0; c < idx.categories.size(); ++c)
        for (size_t k = 0; k < idx.categories[c].words.size(); ++k) {
          jobs.push_back({v, c, k, false, ""});
          jobs.push_back({v, c, k, true, ""});
        }
    for (size_t c = 0; c < idx.categories.size(); ++c)
      for (const auto& q : idx.quiet) jobs.push_back({"", c, 0, false, q});
    // QUILLO_SPEECH_MISSES=FILE lists every clip the recogniser got wrong, for looking into.
    std::ofstream misses;
    if (const char* f = std::getenv("QUILLO_SPEECH_MISSES")) misses.open(f);
    std::atomic<size_t> next{0};
    std::mutex mu;
    auto work = [&] {
      auto speech = ready_speech();
      for (size_t j; (j = next++) < jobs.size();) {
        const Job& job = jobs[j];
        const auto& cat = idx.categories[job.cat];
        std::string path;
        if (!job.quiet.empty()) path = voices_dir() + "/quiet/" + job.quiet + ".wav";
        else path = clip_path(job.voice, cat.key, job.wrong ? (job.k + 1) % cat.words.size() : job.k);
        const Attempt a = say(*speech, task_for(cat, job.k), clip_16k(path));
        const bool accepted = a.voice_found && a.result.verdict == Heard::accepted;
        std::lock_guard<std::mutex> l(mu);
        if (misses && job.quiet.empty() && accepted == job.wrong)
          misses << path << (job.wrong ? " accepted for " : " missed, heard ") << '"'
                 << (job.wrong ? cat.words[job.k] : a.result.heard) << "\" " << a.result.score << "\n";
        if (a.voice_found) out.decide_ms.push_back(a.result.decide_ms);
        if (!job.quiet.empty()) {
          ++out.quiet;
          out.quiet_accepted += accepted;
          continue;
        }
        Tally& t = out.by_voice[job.voice];
        if (job.wrong) {
          ++t.wrong;
          t.wrong_accepted += accepted;
        } else {
          ++t.correct;
          t.accepted += accepted;
        }
      }
    };
    const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> threads;
    for (unsigned k = 0; k < n; ++k) threads.emplace_back(work);
    for (auto& th : threads) th.join();
    return out;
  }();
  return t;
}

// Correct words missed, in percent (the goal: accepted ≥ 90 %, so missed ≤ 10 %). One counter
// per voice, its share accepted; the voices tuned on and the held-out ones apart, and the goal
// judged on the worse of the two.
void Goal_SpeechMissesCorrectWord(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(&table());
  const Table& t = table();
  if (t.by_voice.empty()) return state.SkipWithError("no test voices: build the speech_voices target");
  int n[2] = {0, 0}, ok[2] = {0, 0};
  double worst = 0;
  for (const auto& [voice, v] : t.by_voice) {
    const int held = t.held_out.count(voice) ? 1 : 0;
    n[held] += v.correct;
    ok[held] += v.accepted;
    const double acc = 100.0 * v.accepted / std::max(1, v.correct);
    state.counters["accepted_" + voice] = acc;
    worst = std::max(worst, 100 - acc);
  }
  const double tuned = 100.0 * (n[0] - ok[0]) / std::max(1, n[0]);
  const double held = n[1] > 0 ? 100.0 * (n[1] - ok[1]) / n[1] : 0;
  const double missed = 100.0 * (n[0] + n[1] - ok[0] - ok[1]) / std::max(1, n[0] + n[1]);
  state.counters["missed_pct"] = missed;
  state.counters["tuned_missed_pct"] = tuned;
  state.counters["held_out_missed_pct"] = held;
  state.counters["worst_voice_missed_pct"] = worst;
  state.counters["said"] = n[0] + n[1];
  state.counters["goal"] = 10;
  state.counters["vs_goal"] = std::max(tuned, held) / 10;
}
BENCHMARK(Goal_SpeechMissesCorrectWord)->Iterations(1)->Unit(benchmark::kMillisecond);

// Wrong words of the same category accepted, in percent (the goal: refused ≥ 95 %).
void Goal_SpeechAcceptsWrongWord(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(&table());
  const Table& t = table();
  if (t.by_voice.empty()) return state.SkipWithError("no test voices: build the speech_voices target");
  int n = 0, bad = 0;
  for (const auto& [voice, v] : t.by_voice) {
    n += v.wrong;
    bad += v.wrong_accepted;
    state.counters["refused_" + voice] = 100.0 * (v.wrong - v.wrong_accepted) / std::max(1, v.wrong);
  }
  const double pct = 100.0 * bad / std::max(1, n);
  state.counters["accepted_pct"] = pct;
  state.counters["said"] = n;
  state.counters["goal"] = 5;
  state.counters["vs_goal"] = pct / 5;
}
BENCHMARK(Goal_SpeechAcceptsWrongWord)->Iterations(1)->Unit(benchmark::kMillisecond);

// Silence and noise alone accepted: the goal is none. `goal` 1 stands for the first clip
// accepted: `vs_goal` is 0 when none was and above 1 otherwise; `accepted` counts them.
void Goal_SpeechAcceptsSilenceOrNoise(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(&table());
  const Table& t = table();
  if (t.quiet == 0) return state.SkipWithError("no test voices: build the speech_voices target");
  state.counters["clips"] = t.quiet;
  state.counters["accepted"] = t.quiet_accepted;
  state.counters["goal"] = 1;
  state.counters["vs_goal"] = t.quiet_accepted > 0 ? 1.0 + t.quiet_accepted : 0.0;
}
BENCHMARK(Goal_SpeechAcceptsSilenceOrNoise)->Iterations(1)->Unit(benchmark::kMillisecond);

// From the end of the attempt (the voice detector's second of quiet, or the tap) to the decision
// as the main thread takes it, the 95th percentile over the first category said by every voice,
// in ms. Decoding follows the microphone, so only the end of the utterance is left then (the
// bench pauses 100 ms before the end for the recogniser to catch up, as real time would give
// it); `rtf` is the decoding time per second of audio, which must stay well under 1.
void Goal_SpeechDecisionAfterSpeech(benchmark::State& state) {
  const VoiceIndex idx = read_voice_index();
  if (!idx.ok) return state.SkipWithError("no test voices: build the speech_voices target");
  auto speech = ready_speech();
  const auto& cat = idx.categories[0];
  std::vector<SoundBuffer> clips;
  for (const auto& v : idx.voices)
    for (size_t k = 0; k < cat.words.size(); ++k) clips.push_back(clip_16k(clip_path(v, cat.key, k)));
  std::vector<double> ms;
  double audio_s = 0, wall_s = 0;
  size_t at = 0;
  for (auto _ : state) {
    const SoundBuffer& clip = clips[at++ % clips.size()];
    const Attempt a = say(*speech, task_for(cat, (at - 1) % cat.words.size()), clip, 100);
    if (a.voice_found) ms.push_back(a.answer_ms);
  }
  // The decoding speed: the same attempts without the pause, fed as fast as they go.
  for (size_t k = 0; k < clips.size(); ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    const Attempt a = say(*speech, task_for(cat, k % cat.words.size()), clips[k]);
    wall_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    audio_s += a.voice_found ? static_cast<double>(clips[k].samples.size()) / Speech::kRate + 1.0 : 0;
  }
  std::sort(ms.begin(), ms.end());
  const double p95 = ms.empty() ? 0 : ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
  state.counters["p95_ms"] = p95;
  state.counters["max_ms"] = ms.empty() ? 0 : ms.back();
  state.counters["rtf"] = audio_s > 0 ? wall_s / audio_s : 0;
  state.counters["goal"] = 300;
  state.counters["vs_goal"] = p95 / 300;
}
BENCHMARK(Goal_SpeechDecisionAfterSpeech)->Iterations(84)->Unit(benchmark::kMillisecond);

double rss_mib() {
  std::ifstream in("/proc/self/status");
  std::string key;
  while (in >> key) {
    if (key == "VmRSS:") {
      double kb = 0;
      in >> kb;
      return kb / 1024;
    }
    in.ignore(1 << 12, '\n');
  }
  return 0;
}

// What the recogniser adds to the process while it listens: the model loaded, a category's
// search made, halfway through an utterance.
void Goal_SpeechMemoryWhileListening(benchmark::State& state) {
  const VoiceIndex idx = read_voice_index();
  if (!idx.ok) return state.SkipWithError("no test voices: build the speech_voices target");
  const auto& cat = idx.categories[0];
  const SoundBuffer clip = clip_16k(clip_path(idx.voices[0], cat.key, 0));
  double grown = 0;
  for (auto _ : state) {
    const double before = rss_mib();
    auto speech = ready_speech();
    (void)say(*speech, task_for(cat, 0), clip);  // every search of the category made once
    speech->begin(task_for(cat, 1));
    speech->feed(clip.samples.data(), clip.samples.size() / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    grown = std::max(grown, rss_mib() - before);
    speech->cancel();
  }
  state.counters["grown_mib"] = grown;
  state.counters["goal"] = 80;
  state.counters["vs_goal"] = grown / 80;
}
BENCHMARK(Goal_SpeechMemoryWhileListening)->Iterations(3)->Unit(benchmark::kMillisecond);

// The model's files in the packaged assets, in MiB.
void Goal_SpeechModelAssets(benchmark::State& state) {
  double bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(speech_model_dir(), ec))
      if (e.is_regular_file()) bytes += static_cast<double>(e.file_size());
  }
  if (bytes == 0) return state.SkipWithError("no packaged model: build the quillo_speech_model target");
  const double mib = bytes / (1024 * 1024);
  state.counters["mib"] = mib;
  state.counters["goal"] = 12;
  state.counters["vs_goal"] = mib / 12;
}
BENCHMARK(Goal_SpeechModelAssets)->Iterations(1);

}  // namespace
}  // namespace quillo
