#pragma once
// The rendered test voices (tests/speech/render_voices.py, made by the build into
// QUILLO_BINARY_DIR "/speech-voices") and one attempt said to a recogniser the way the practice
// on the card listens: fed as it arrives, stopped a second after the voice, at most 4 s.

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sound/sound.h"
#include "platform/speech/speech.h"

namespace quillo::testing {

inline std::string voices_dir() { return std::string(QUILLO_BINARY_DIR) + "/speech-voices"; }
inline std::string speech_model_dir() { return std::string(QUILLO_BINARY_DIR) + "/assets/speech"; }

struct VoiceIndex {
  std::vector<std::string> voices;    // the voices the recogniser's weights were tuned on
  std::vector<std::string> held_out;  // voices only measured, never tuned on
  struct Category {
    std::string key;
    std::vector<std::string> words;
  };
  std::vector<Category> categories;
  std::vector<std::string> quiet;
  bool ok = false;
};

inline VoiceIndex read_voice_index() {
  VoiceIndex v;
  std::ifstream in(voices_dir() + "/index.json");
  const auto j = nlohmann::json::parse(in, nullptr, false);
  if (!j.is_object()) return v;
  v.voices = j.value("voices", std::vector<std::string>{});
  v.held_out = j.value("held_out", std::vector<std::string>{});
  for (const auto& c : j.value("categories", nlohmann::json::array()))
    v.categories.push_back({c.value("key", ""), c.value("words", std::vector<std::string>{})});
  v.quiet = j.value("quiet", std::vector<std::string>{});
  v.ok = !v.voices.empty() && !v.categories.empty();
  return v;
}

inline std::string clip_path(const std::string& voice, const std::string& key, size_t k) {
  return voices_dir() + "/" + voice + "/" + key + "_" + std::to_string(k) + ".wav";
}

inline SoundBuffer clip_16k(const std::string& path) {
  auto b = read_wav(path);
  return b ? to_mono(*b, Speech::kRate) : SoundBuffer{};
}

// The category's other words than word k.
inline SpeechTask task_for(const VoiceIndex::Category& c, size_t k) {
  SpeechTask t;
  t.word = c.words[k];
  for (size_t o = 0; o < c.words.size(); ++o)
    if (o != k) t.others.push_back(c.words[o]);
  return t;
}

struct Attempt {
  SpeechResult result;
  double answer_ms = 0;  // from finish() to the decision, as the main thread sees it
  bool voice_found = false;  // the voice detector heard speech (else "nothing heard" at once)
};

// Feeds `clip` in frames of 1/60 s, then silence, until the voice detector closes the attempt.
// `settle_ms`: a pause before the end, as the microphone's real time gives the recogniser to
// keep up (the samples are fed faster than they are spoken).
inline Attempt say(Speech& speech, const SpeechTask& task, const SoundBuffer& clip, int settle_ms = 0) {
  Attempt a;
  VoiceDetector vad;
  speech.begin(task);
  const size_t step = Speech::kRate / 60;
  std::vector<float> chunk(step);
  size_t at = 0;
  while (!vad.speech_ended() && vad.seconds() < 4.0) {
    for (size_t k = 0; k < step; ++k, ++at) chunk[k] = at < clip.samples.size() ? clip.samples[at] : 0.f;
    vad.feed(chunk.data(), step);
    speech.feed(chunk.data(), step);
  }
  a.voice_found = vad.speech_started();
  if (!a.voice_found) {
    speech.cancel();
    return a;
  }
  if (settle_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
  const auto t0 = std::chrono::steady_clock::now();
  speech.finish();
  for (;;) {
    if (auto r = speech.result()) {
      a.result = *r;
      a.answer_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      return a;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

inline std::unique_ptr<Speech> ready_speech() {
  auto s = make_pocketsphinx_speech(speech_model_dir(), nullptr);
  while (!s->ready()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return s;
}

}  // namespace quillo::testing
