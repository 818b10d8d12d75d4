/*
 * Runs one speaking attempt as a small state machine that Update advances frame by frame. Listen
 * fixes the page and word, opens a recogniser session and plays the word; start_listening then
 * opens the microphone, and new samples go to the voice detector and the recogniser alike.
 * stop_listening either answers at once, when no speech began, or waits in "deciding" until the
 * recogniser has a result. answer returns to "idle", shows the feedback and appends a line to the
 * practice file. count_spoken_words reads those lines back for the badge that spoken_words fills.
 */
#include "vocabulary/practice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/files/files.h"
#include "platform/log/log.h"
#include "platform/scene/view.h"
#include "platform/sound/sound.h"
#include "platform/text/utf8.h"
#include "state/DataModel.h"
#include "state/FunctionsClass.h"
#include "vocabulary/classroomObjs.h"

namespace quillo {

namespace {

constexpr const char* kIdleLabel = "Fale · Say it";
constexpr const char* kWordLabel = "Ouça · Listen";
constexpr const char* kListeningLabel = "Ouvindo… · Listening…";
constexpr const char* kWellDone = "Muito bem! · Well done!";
constexpr const char* kAlmost = "Quase! Ouça e tente de novo · Almost! Listen and try again";
constexpr const char* kNothing = "Não ouvi nada · I didn't hear anything";
constexpr const char* kNoMicrophone = "Nenhum microfone encontrado · No microphone found";
constexpr const char* kWellDoneSound = "sounds/practice_well_done";
constexpr const char* kAlmostSound = "sounds/practice_almost";

// A word as the board keeps it, the two characters backslash and n standing for a line break.
std::string plain(std::string s) {
  // The two characters become one space and the search resumes just after it, so "ice\ncream" in
  // the stored form reads "ice cream".
  for (size_t at = s.find("\\n"); at != std::string::npos; at = s.find("\\n", at + 1)) s.replace(at, 2, " ");
  return s;
}

// The time is in UTC, as the closing Z says, so records do not depend on the device's time zone.
std::string iso_now() {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace

// known_for_ starts at -1, which shown_page never returns, so this first refresh always sets the
// button, even when no page is shown.
void practice::Start() {
  set_active(meter, false);
  set_active(feedback, false);
  set_text(label, kIdleLabel);
  if (!board) log("<quillo>practice: no item board on this screen; the microphone stays hidden");
  refresh_button();
}

// The recogniser session is open from Listen until the answer, while the microphone runs only in
// "listening"; hence the two different conditions.
void practice::OnDestroy() {
  if (state == "listening") services().microphone->stop();
  if (state != "idle") services().speech->cancel();
}

// Turns the scroll position, 0 to 1, into the nearest page: with 5 photos, 0.5 gives lround(0.5 *
// 4) + 1 = 3. The clamp keeps an overscrolled view on the first or last page. A result above 0
// also guarantees that board is set, which Listen relies on.
int practice::shown_page() const {
  if (!board || board->qtd_fotos <= 0 || !board->ScrollView1 || !board->ScrollView1->active_in_hierarchy()) return 0;
  if (board->qtd_fotos == 1 || !board->ScrollView1->scroll) return 1;
  const float p = std::clamp(board->ScrollView1->scroll->normalized.x, 0.f, 1.f);
  return static_cast<int>(std::lround(p * static_cast<float>(board->qtd_fotos - 1))) + 1;
}

// Pages count from 1 and GlobalArr from 0; a page outside the list gives an empty word.
std::string practice::word_of(int n) const {
  if (!board || n < 1 || static_cast<size_t>(n) > board->GlobalArr.size()) return {};
  return plain(board->GlobalArr[static_cast<size_t>(n - 1)].texto);
}

// Called on each idle frame, so it returns early unless the page has changed; the recogniser is
// asked about a word once per page change.
void practice::refresh_button() {
  const int n = shown_page();
  if (n == known_for_) return;
  // The answer belongs to the card it was given on.
  if (known_for_ > 0) set_active(feedback, false);
  known_for_ = n;
  page = n;
  // A word the recogniser cannot know gets no microphone (an own card's made-up word).
  set_active(button, n > 0 && services().speech->knows(word_of(n)));
}

// The page is followed only while idle: during an attempt the button and `page` stay as they were,
// even if the child swipes.
void practice::Update(float dt) {
  if (state == "idle") {
    refresh_button();
    return;
  }
  if (state == "word") {
    word_left_ -= dt;
    if (word_left_ <= 0) start_listening();
    return;
  }
  if (state == "listening") {
    Microphone& mic = *services().microphone;
    mic.update(dt);
    const SoundBuffer& buf = mic.buffer();
    // The smaller of the two counts keeps the reads below inside the buffer.
    const size_t have = std::min(mic.captured(), buf.samples.size());
    // fed_ counts the samples already handed over, so each goes out once: with 1600 fed and 2400
    // captured, the 800 from offset 1600 follow.
    if (have > fed_) {
      vad_.feed(buf.samples.data() + fed_, have - fed_);
      services().speech->feed(buf.samples.data() + fed_, have - fed_);
      fed_ = have;
    }
    if (meter_fill) meter_fill->scale = {std::max(0.04f, vad_.level()), 1, 1};
    // Listening ends when the speaker falls silent, when the time limit is reached, or when the
    // recording has stopped by itself on a full buffer.
    if (vad_.speech_ended() || vad_.seconds() >= kMaxListenSeconds || (!mic.recording() && mic.full())) stop_listening();
    return;
  }
  if (state == "deciding") {
    if (auto r = services().speech->result()) answer(*r);
  }
}

// A tap counts only in "idle" or "listening"; while the word plays or the answer is awaited it is
// ignored.
void practice::Listen() {
  if (state == "listening") {
    stop_listening();  // a second tap: decide now
    return;
  }
  if (state != "idle") return;
  const int n = shown_page();
  const std::string word = word_of(n);
  if (n == 0 || !services().speech->knows(word)) return;
  // Kept for the whole attempt, since the view may be on another card by the time answer and
  // append_record need them.
  attempt_page_ = n;
  attempt_word_ = word;
  set_active(feedback, false);
  log("<quillo>practice: listen for \"" + word + "\" (item " + std::to_string(n) + ")");
  SpeechTask task;
  task.word = word;
  for (int k = 1; k <= static_cast<int>(board->GlobalArr.size()); ++k)
    if (k != n) task.others.push_back(word_of(k));
  // The session is open before the word is played, so every way out from here must finish or
  // cancel it.
  services().speech->begin(task);
  // The word once, so the child hears it just before speaking.
  SoundSource& s = board->sources[static_cast<size_t>(n)];
  word_left_ = 0;
  // A 1.1 s clip delays the microphone by 1.3 s and a 5 s clip by 3.2 s, the wait being capped
  // before the 0.2 s is added. Sources are indexed by the page itself, not by page - 1.
  if (s.has_sound() && services().sound->play(*s.clip)) word_left_ = std::min(kMaxWordSeconds, s.clip->seconds()) + 0.2;
  state = "word";
  set_text(label, kWordLabel);
  // With no sound to wait for, listening begins within the same tap.
  if (word_left_ <= 0) start_listening();
}

void practice::start_listening() {
  std::string error = "no microphone";
  Microphone& mic = *services().microphone;
  // Asks for 5 seconds, one more than the listening limit, so the limit is normally reached before
  // the buffer is full. On failure the session opened by Listen is cancelled and nothing is
  // recorded, as answer is not called.
  if (!mic.start(static_cast<int>(kMaxListenSeconds) + 1, Speech::kRate, &error)) {
    log("<quillo>microphone: " + error);
    services().speech->cancel();
    state = "idle";
    set_text(label, kIdleLabel);
    show_feedback(kNoMicrophone, 0);
    return;
  }
  // The detector and fed_ are reset together for the new recording; an old fed_ would skip its
  // first samples.
  vad_ = VoiceDetector(Speech::kRate);
  fed_ = 0;
  state = "listening";
  set_text(label, kListeningLabel);
  set_active(meter, true);
}

void practice::stop_listening() {
  services().microphone->stop();
  set_active(meter, false);
  // With no speech there is nothing to recognise: the session is dropped and a default result is
  // answered at once, without passing through "deciding".
  if (!vad_.speech_started()) {
    services().speech->cancel();
    SpeechResult r;
    answer(r);
    return;
  }
  services().speech->finish();
  state = "deciding";
}

// Ends the attempt whatever the verdict. If the child has swiped meanwhile, the next idle Update
// sees a new page and hides this feedback again.
void practice::answer(const SpeechResult& r) {
  state = "idle";
  set_text(label, kIdleLabel);
  last_ = r;
  std::string line = "<quillo>practice: \"" + attempt_word_ + "\" heard \"" + r.heard + "\" → ";
  line += r.verdict == Heard::accepted ? "accepted, " + std::to_string(r.stars) + " stars"
          : r.verdict == Heard::refused ? "refused"
                                        : "nothing heard";
  log(line);
  Sound& sound = *services().sound;
  if (r.verdict == Heard::accepted) {
    auto clip = sound.load(kWellDoneSound);
    // A sound that has not finished loading is skipped, not waited for; the card appears either
    // way.
    if (clip->finished() && clip->ok()) sound.play(*clip);
    show_feedback(kWellDone, r.stars);
  } else if (r.verdict == Heard::refused) {
    auto clip = sound.load(kAlmostSound);
    if (clip->finished() && clip->ok()) sound.play(*clip);
    show_feedback(kAlmost, 0);
    // And the word again, to listen to before the next try.
    SoundSource& s = board->sources[static_cast<size_t>(attempt_page_)];
    if (s.has_sound()) sound.play(*s.clip);
  } else {
    show_feedback(kNothing, 0);
  }
  append_record(r);
}

void practice::show_feedback(const std::string& text, int stars) {
  set_active(feedback, true);
  set_text(feedback_text, text);
  std::string s;
  // At most three stars are drawn, whatever number comes in.
  for (int k = 0; k < 3; ++k) s += k < stars ? "⭐" : "";
  set_text(feedback_stars, s);
  set_active(feedback_stars, stars > 0);
  // Without stars the message sits in the middle of its card.
  if (feedback_text) feedback_text->position.y = stars > 0 ? 60.f : 0.f;
}

void practice::append_record(const SpeechResult& r) const {
  const Files& files = *services().files;
  if (!files.ensure_data_dir()) {
    log("<quillo>practice: no data folder; the attempt is not kept");
    return;
  }
  nlohmann::ordered_json j;
  j["time"] = iso_now();
  // dump() throws on text that is not valid UTF-8, so the texts are sanitised before they go in.
  j["user"] = text::sanitize(shown(FunctionsClass::user_id(DataModel::instance())));
  j["category"] = board ? board->id : -1;
  j["item"] = attempt_page_;
  j["word"] = text::sanitize(attempt_word_);
  j["accepted"] = r.verdict == Heard::accepted;
  j["stars"] = r.stars;
  // JSON has no NaN or infinity, so such a score is stored as 0; others keep three decimals,
  // 0.8766 becoming 0.877.
  j["score"] = std::isfinite(r.score) ? std::round(r.score * 1000) / 1000 : 0.0;
  j["heard"] = text::sanitize(r.heard);
  // dump() without an indent escapes line breaks inside texts, so each record is exactly one line,
  // as count_spoken_words expects.
  const std::string path = files.data_path(kPracticeFile), line = j.dump() + '\n';
  if (!append_line_rotating(path, line)) log("<quillo>practice: cannot write " + path);
}

// The set holds pairs of category and word: repeating a word adds nothing, but the same word in
// two categories counts twice. A file that cannot be read counts as empty.
int count_spoken_words(const Files& files, const std::string& user) {
  std::set<std::pair<int, std::string>> words;
  for (const std::string& name : {std::string(kPracticeFile) + ".1", std::string(kPracticeFile)}) {
    std::istringstream in(files.read_text(files.data_path(name)).value_or(""));
    std::string line;
    while (std::getline(in, line)) {
      // Parsing without exceptions gives a discarded value for a bad line, which then fails the
      // object test.
      const auto j = nlohmann::json::parse(line, nullptr, false);
      if (!j.is_object()) continue;  // a cut or damaged line counts for nothing
      const auto u = j.find("user"), w = j.find("word"), c = j.find("category"), a = j.find("accepted");
      if (u == j.end() || !u->is_string() || *u != user || w == j.end() || !w->is_string() || a == j.end() ||
          !a->is_boolean() || !a->get<bool>())
        continue;
      words.insert({c != j.end() && c->is_number_integer() ? c->get<int>() : -1, w->get<std::string>()});
    }
  }
  return static_cast<int>(words.size());
}

void spoken_words::Start() {
  // Counted once, here; the badge does not follow words said later while it is on screen.
  const int n = count_spoken_words(*services().files, shown(FunctionsClass::user_id(DataModel::instance())));
  set_text(text, std::to_string(n) + (n == 1 ? " palavra falada · 1 word spoken"
                                              : " palavras faladas · " + std::to_string(n) + " words spoken"));
  set_active(label, n > 0);
}

}  // namespace quillo
