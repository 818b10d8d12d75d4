#pragma once
// Speaking practice: is the word the child said the card's word? The recogniser listens on the
// device (no network); the app wires pocketsphinx, tests wire the scripted double below.
//
// An attempt is begun, fed the microphone's samples as they arrive (16 kHz mono), and finished
// when the voice stopped; the decision arrives later, taken once by `result()` on the main
// thread, which never waits for the recogniser.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillo {

class Log;

// The words of one attempt: the card's word and the other words of its category, which the
// recogniser weighs against it (each as printed: "school\nbag", "T shirt").
struct SpeechTask {
  std::string word;
  std::vector<std::string> others;
};

enum class Heard { accepted, refused, nothing };

struct SpeechResult {
  Heard verdict = Heard::nothing;
  int stars = 0;          // 1 to 3 when accepted (how clear it was), else 0
  double score = 0;       // the word's mean log-likelihood margin per frame (higher is clearer)
  std::string heard;      // what was recognised ("pencil", "pen", "?" for no word, "" for silence)
  double decide_ms = 0;   // from `finish()` to the decision, on the recogniser's thread
};

class Speech {
 public:
  static constexpr int kRate = 16000;
  virtual ~Speech() = default;
  // The model is loaded (it loads in the background); attempts begun before wait for it.
  virtual bool ready() const = 0;
  // Every word of `text` is in the recogniser's dictionary.
  virtual bool knows(const std::string& text) const = 0;
  // Starts an attempt, dropping one still running.
  virtual void begin(const SpeechTask& task) = 0;
  virtual void feed(const float* samples, size_t n) = 0;
  // No more samples: decide.
  virtual void finish() = 0;
  virtual void cancel() = 0;
  // The decision of the last finished attempt, once.
  virtual std::optional<SpeechResult> result() = 0;
  // An attempt was finished and its decision is not taken yet.
  virtual bool deciding() const = 0;
};

// The words of a card as the dictionary writes them: lower case, letters and apostrophes, split
// at spaces and line breaks ("School\nbag" → school, bag; "P.E." → p, e).
std::vector<std::string> speech_words(const std::string& text);

// Voice activity: 10 ms frames, speech once the level stays well above the room's for 60 ms,
// ended after a second below it. Fed the same samples as the recogniser.
class VoiceDetector {
 public:
  explicit VoiceDetector(int rate = Speech::kRate) : rate_(rate) {}
  void feed(const float* samples, size_t n);
  bool speech_started() const { return started_; }
  bool speech_ended() const { return ended_; }
  // Seconds of audio fed; where the speech began and ended (seconds from the start).
  double seconds() const { return static_cast<double>(fed_) / rate_; }
  double speech_start() const { return start_s_; }
  double speech_end() const { return end_s_; }
  // The last 10 ms frame's level, 0 to 1 (for a meter: RMS on a decibel scale from -60 dB).
  float level() const { return level_; }
  static constexpr double kTrailingSilence = 1.0;
  static constexpr int kSettleFrames = 10;

 private:
  void frame(double energy);
  int rate_;
  size_t fed_ = 0;
  double acc_ = 0;
  size_t in_frame_ = 0;
  int frames_ = 0;
  double floor_ = -1;   // the room's energy, tracked while no one speaks
  int loud_run_ = 0;
  int quiet_run_ = 0;
  bool started_ = false;
  bool ended_ = false;
  double start_s_ = 0, end_s_ = 0;
  float level_ = 0;
};

// Answers from a script, in order: each `finish()` takes the next answer (or "nothing heard"
// when none is left). Keeps what each attempt was asked and fed.
class ScriptedSpeech : public Speech {
 public:
  bool ready() const override { return true; }
  bool knows(const std::string& text) const override;
  void begin(const SpeechTask& task) override;
  void feed(const float* samples, size_t n) override;
  void finish() override;
  void cancel() override;
  std::optional<SpeechResult> result() override;
  bool deciding() const override { return pending_.has_value(); }

  void answer(SpeechResult r) { answers_.push_back(std::move(r)); }
  // Words it does not know; everything else is known.
  void unknown(std::string word) { unknown_.push_back(std::move(word)); }
  // Decisions are held until released (a slow recogniser).
  void hold(bool h) { hold_ = h; }
  const std::vector<SpeechTask>& tasks() const { return tasks_; }
  size_t fed() const { return fed_; }
  int cancels() const { return cancels_; }

 private:
  std::deque<SpeechResult> answers_;
  std::vector<std::string> unknown_;
  std::vector<SpeechTask> tasks_;
  std::optional<SpeechResult> pending_;
  size_t fed_ = 0;
  bool open_ = false;
  bool hold_ = false;
  int cancels_ = 0;
};

// pocketsphinx with the packaged US English model in `model_dir` (its acoustic model in
// "en-us/", the dictionary "words.dict"). Decodes on a thread of its own; loads in the
// background. When the model is missing or broken it says so in the log, knows no word, and
// every attempt ends as "nothing heard".
std::unique_ptr<Speech> make_pocketsphinx_speech(const std::string& model_dir, Log* log);

}  // namespace quillo
