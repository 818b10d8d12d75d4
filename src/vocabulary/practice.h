#pragma once
// "Fale · Say it": on the single view of the item board the child taps the microphone, hears
// the word once, says it, and is told right (stars), almost, or nothing heard. The recogniser
// runs on the device; every attempt is appended to practice.jsonl in the data folder.
//
// `spoken_words` shows on the menu's My Vocabulary tile how many words the user has said right.

#include <optional>
#include <string>

#include "platform/scene/component.h"
#include "platform/speech/speech.h"

namespace quillo {

class Files;
class classroomObjs;
class SoundClip;

class practice : public Component {
 public:
  classroomObjs* board = nullptr;
  View* button = nullptr;    // the microphone, on the single view outside the pages
  View* label = nullptr;     // the button's text
  View* meter = nullptr;     // the level meter, shown while listening
  View* meter_fill = nullptr;
  View* feedback = nullptr;  // the answer's card
  View* feedback_text = nullptr;
  View* feedback_stars = nullptr;

  // "idle", "word" (the word is played), "listening", "deciding".
  std::string state = "idle";
  // The page the microphone acts on (from 1), 0 when none.
  int page = 0;

  void Start() override;
  void Update(float dt) override;
  void OnDestroy() override;

  // The microphone button: starts an attempt; while listening, stops and decides.
  void Listen();

  // The last attempt's result (tests and the driver's `wait listening`).
  const std::optional<SpeechResult>& last() const { return last_; }
  bool deciding_or_listening() const { return state != "idle"; }

  static constexpr double kMaxListenSeconds = 4.0;
  static constexpr double kMaxWordSeconds = 3.0;

 private:
  int shown_page() const;
  std::string word_of(int n) const;
  void refresh_button();
  void start_listening();
  void stop_listening();
  void answer(const SpeechResult& r);
  void show_feedback(const std::string& text, int stars);
  void append_record(const SpeechResult& r) const;

  VoiceDetector vad_;
  size_t fed_ = 0;
  double word_left_ = 0;
  int attempt_page_ = 0;
  std::string attempt_word_;
  std::optional<SpeechResult> last_;
  int known_for_ = -1;  // the page whose button state is shown
};

class spoken_words : public Component {
 public:
  View* label = nullptr;  // the badge, shown once a word was said right
  View* text = nullptr;
  void Start() override;
};

// The number of different words `user` said right, read from practice.jsonl and its older file.
int count_spoken_words(const Files& files, const std::string& user);

// The practice file; moved to "<name>.1" at this size, as the analytics file.
inline constexpr const char* kPracticeFile = "practice.jsonl";

}  // namespace quillo
