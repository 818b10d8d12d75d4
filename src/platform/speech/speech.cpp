/*
 * Splits card text into dictionary words, finds where speech starts and ends in a sample stream,
 * and stands in for the recogniser with scripted answers. The detector gathers samples into frames
 * across calls and passes each frame's energy to a state machine that settles on the room's level,
 * waits for an onset, then for lasting quiet. Nothing here resets it, so one detector serves one
 * utterance.
 */
#include "platform/speech/speech.h"

#include <algorithm>
#include <cmath>

namespace quillo {

std::vector<std::string> speech_words(const std::string& text) {
  std::vector<std::string> words;
  std::string w;
  auto flush = [&] {
    if (!w.empty()) words.push_back(w);
    w.clear();
  };
  // Unsigned, or the bytes of accented letters would be negative where char is signed and would
  // split the word.
  for (unsigned char c : text) {
    if (c >= 'A' && c <= 'Z') w += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || c == '\'') w += static_cast<char>(c);
    else if (c >= 0x80) w += static_cast<char>(c);  // kept, so a word with accents is unknown, not cut
    else flush();
  }
  flush();
  return words;
}

void VoiceDetector::feed(const float* samples, size_t n) {
  const size_t frame_len = static_cast<size_t>(rate_ / 100);
  for (size_t k = 0; k < n; ++k) {
    const double v = std::isfinite(samples[k]) ? samples[k] : 0.0;
    acc_ += v * v;
    if (++in_frame_ == frame_len) {
      frame(acc_ / static_cast<double>(frame_len));
      acc_ = 0;
      in_frame_ = 0;
    }
  }
  fed_ += n;
}

void VoiceDetector::frame(double energy) {
  ++frames_;
  const double db = 10 * std::log10(std::max(energy, 1e-12));
  level_ = static_cast<float>(std::clamp((db + 60) / 60, 0.0, 1.0));
  // The room's level: the quietest of the first 100 ms (nobody answers sooner), then followed
  // slowly while nobody speaks, quickly when it drops.
  if (frames_ <= kSettleFrames) {
    floor_ = floor_ < 0 ? energy : std::min(floor_, energy);
    return;
  }
  const double on = std::max(floor_ * 10, 3e-6);   // 10 dB above the room, and above -55 dB
  // Lower than `on`, so a voice dipping between the two does not count as quiet: a floor of 1e-6
  // gives 1e-5 to start and 4e-6 to go on.
  const double off = std::max(floor_ * 4, 1.5e-6);
  const double t = static_cast<double>(frames_) / 100;
  if (!started_) {
    if (energy > on) {
      if (++loud_run_ == 6) {
        started_ = true;
        // The sixth loud frame ends at t, so the first began 60 ms earlier: loud frames 21 to 26
        // give 0.26 - 0.06 = 0.20 s.
        start_s_ = t - 0.06;
      }
    } else {
      loud_run_ = 0;
      floor_ = energy < floor_ ? 0.7 * floor_ + 0.3 * energy : 0.98 * floor_ + 0.02 * energy;
    }
    return;
  }
  if (ended_) return;
  if (energy < off) {
    // Provisional: a louder frame breaks the run, and the next quiet one overwrites this.
    if (quiet_run_ == 0) end_s_ = t - 0.01;
    if (++quiet_run_ >= static_cast<int>(kTrailingSilence * 100)) ended_ = true;
  } else {
    quiet_run_ = 0;
  }
}

bool ScriptedSpeech::knows(const std::string& text) const {
  const auto words = speech_words(text);
  if (words.empty()) return false;
  for (const auto& w : words)
    if (std::find(unknown_.begin(), unknown_.end(), w) != unknown_.end()) return false;
  return true;
}

void ScriptedSpeech::begin(const SpeechTask& task) {
  tasks_.push_back(task);
  pending_.reset();
  open_ = true;
  fed_ = 0;
}

void ScriptedSpeech::feed(const float*, size_t n) {
  if (open_) fed_ += n;
}

void ScriptedSpeech::finish() {
  // A second finish, or one after a cancel, must not use up the next attempt's answer.
  if (!open_) return;
  open_ = false;
  if (answers_.empty()) {
    pending_ = SpeechResult{};
  } else {
    pending_ = answers_.front();
    answers_.pop_front();
  }
}

void ScriptedSpeech::cancel() {
  open_ = false;
  pending_.reset();
  ++cancels_;
}

std::optional<SpeechResult> ScriptedSpeech::result() {
  if (hold_ || !pending_) return std::nullopt;
  auto r = pending_;
  pending_.reset();
  return r;
}

}  // namespace quillo
