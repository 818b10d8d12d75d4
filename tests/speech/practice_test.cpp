// The microphone on the card's single view: the real board document, the scripted recogniser,
// the signal microphone fed a made-up voice, frames stepped by hand.

#include <cmath>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/speech/speech.h"
#include "vocabulary/practice.h"
#include "vocabulary/vocab_fixture.h"

namespace quillo::testing {
namespace {

// 0.4 s quiet, `voiced` s of a vowel-like buzz, then quiet: something the voice detector takes
// for speech.
SoundBuffer voice(double voiced = 0.6, int rate = 22050) {
  SoundBuffer b;
  b.frequency = rate;
  // With the defaults this is 1.3 s, about 28,665 samples. The quiet at the end lasts only 0.3 s;
  // the microphone goes on with silence once the clip is over, which gives the detector the second
  // of quiet it waits for.
  const size_t n = static_cast<size_t>((0.4 + voiced + 0.3) * rate);
  // New samples are zero, so the quiet parts need no writing.
  b.samples.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const double t = static_cast<double>(k) / rate;
    // The two sines add up to 0.4 at most, well inside the range of -1 to 1.
    if (t > 0.4 && t < 0.4 + voiced) b.samples[k] = static_cast<float>(0.3 * std::sin(2 * M_PI * 180 * t) + 0.1 * std::sin(2 * M_PI * 720 * t));
  }
  return b;
}

// The vocabulary fixture with a scripted recogniser in place of the real one. A test queues an
// answer and a microphone clip, taps the button and steps frames until the practice is idle again.
struct PracticeFixture : VocabFixture {
  PracticeFixture(Vec2 screen = {1080, 1920}) : VocabFixture(screen) {
    // Set before the engine is built from these services.
    services.speech = &speech;
    std::filesystem::create_directories(assets() + "/sounds");
    // The files hold only the text "ogg", no sound; the tests compare the names of what was
    // played.
    for (const char* s : {"practice_well_done", "practice_almost"}) std::ofstream(assets() + "/sounds/" + s + ".ogg") << "ogg";
    engine = std::make_unique<Engine>(services, registry, scene_table(), screen, app_engine_config());
  }
  // Opens the category's board and taps a tile, counted from 0: open_card(0, 1) shows "Pencil".
  practice& open_card(int category, int tile) {
    auto& b = board(category);
    tap(b.itens[static_cast<size_t>(tile)]);
    return component<practice>();
  }
  // Frames until the practice answered (at most 10 s of frame time).
  void until_answered() {
    // Gives up silently after 600 frames, so a practice that hangs shows up in the checks that
    // follow the call.
    for (int k = 0; k < 600 && component<practice>().state != "idle"; ++k) frames(1);
  }
  // Parses each line of the current practice file, not the rotated one. A missing file gives an
  // empty list, and a damaged line throws.
  std::vector<nlohmann::json> attempts() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(files.data_path(kPracticeFile));
    for (std::string l; std::getline(in, l);) out.push_back(nlohmann::json::parse(l));
    return out;
  }
  View& button() { return view("Canvas/ScrollView1/fale"); }
  std::string feedback() { return view("Canvas/ScrollView1/resposta/msg").text->text; }
  ScriptedSpeech speech;
};

TEST(Practice, TheMicrophoneIsOnTheSingleViewOnlyForWordsTheRecogniserKnows) {
  PracticeFixture f;
  f.speech.unknown("bag");
  auto& p = f.open_card(0, 1);
  EXPECT_TRUE(f.button().active_in_hierarchy());
  EXPECT_EQ(p.page, 1);
  // "School\nbag" on page 3: one unknown word is enough to hide it.
  auto& b = f.component<classroomObjs>();
  f.tap("Canvas/BtnGrid");
  f.tap(b.itens[3]);
  f.frames(1);
  EXPECT_EQ(p.page, 3);
  EXPECT_FALSE(f.button().active_in_hierarchy());
  f.tap("Canvas/BtnGrid");  // back to the grid: the single view and its microphone are hidden
  EXPECT_FALSE(f.button().active_in_hierarchy());
}

TEST(Practice, ASaidWordIsHeardPlayedFirstAndAnsweredWithStarsAndALine) {
  PracticeFixture f;
  // The attempt is written under this number, as the "user" checked below.
  DataModel::instance().matricula = std::string("20231234");
  auto& p = f.open_card(0, 1);
  f.speech.answer({Heard::accepted, 2, -1.5, "pencil", 3});
  f.microphone.set_clip(voice());
  // Empties the list of played sounds, so that the next check sees only what the tap plays.
  f.sound.take_played();
  f.tap(&f.button());
  // The word once, then the microphone.
  EXPECT_EQ(f.sound.take_played(), (std::vector<std::string>{"audio/pencil"}));
  EXPECT_EQ(p.state, "word");
  EXPECT_EQ(f.view("Canvas/ScrollView1/fale/label").text->text, "Ouça · Listen");
  // 80 frames are about 1.33 s, just past the 1.2 s that the word takes.
  f.frames(80);
  EXPECT_EQ(p.state, "listening");
  EXPECT_EQ(f.view("Canvas/ScrollView1/fale/label").text->text, "Ouvindo… · Listening…");
  EXPECT_TRUE(f.view("Canvas/ScrollView1/fale/meter").active_in_hierarchy());
  ASSERT_EQ(f.speech.tasks().size(), 1u);
  EXPECT_EQ(f.speech.tasks()[0].word, "Pencil");
  // The card's text has a line break in "School\nbag"; the recogniser is given a space instead.
  EXPECT_EQ(f.speech.tasks()[0].others, (std::vector<std::string>{"Book", "School bag"}));
  f.until_answered();
  // It stopped by itself about a second after the voice: 0.4 + 0.6 + 1 s of audio fed.
  EXPECT_NEAR(static_cast<double>(f.speech.fed()) / Speech::kRate, 2.0, 0.15);
  EXPECT_EQ(f.feedback(), "Muito bem! · Well done!");
  EXPECT_EQ(f.view("Canvas/ScrollView1/resposta/stars").text->text, "⭐⭐");
  EXPECT_EQ(f.sound.take_played(), (std::vector<std::string>{"sounds/practice_well_done"}));
  EXPECT_EQ(f.view("Canvas/ScrollView1/fale/label").text->text, "Fale · Say it");
  EXPECT_FALSE(f.view("Canvas/ScrollView1/fale/meter").active_in_hierarchy());
  const auto lines = f.attempts();
  ASSERT_EQ(lines.size(), 1u);
  const auto& j = lines[0];
  EXPECT_EQ(j["user"], "20231234");
  EXPECT_EQ(j["category"], 0);
  EXPECT_EQ(j["item"], 1);
  EXPECT_EQ(j["word"], "Pencil");
  EXPECT_EQ(j["accepted"], true);
  EXPECT_EQ(j["stars"], 2);
  EXPECT_DOUBLE_EQ(j["score"].get<double>(), -1.5);
  EXPECT_EQ(j["heard"], "pencil");
  EXPECT_EQ(j["time"].get<std::string>().size(), 20u) << "YYYY-MM-DDThh:mm:ssZ";
  // Another card: the answer was for this one.
  auto& b = f.component<classroomObjs>();
  // Scrolls to the far end without a tap, so the page changes by scrolling alone.
  b.ScrollView1->scroll->normalized.x = 1;
  f.frames(1);
  EXPECT_FALSE(f.view("Canvas/ScrollView1/resposta").active_in_hierarchy());
}

TEST(Practice, AnswersForAWrongWordAndForNothingHeard) {
  struct Case {
    const char* what;
    std::optional<SoundBuffer> mic;  // none: the tone, which never changes, so no voice
    std::optional<SpeechResult> answer;
    const char* feedback;
    std::vector<std::string> played;  // after the attempt
    // False when the detector finds no voice: the recogniser's task is then cancelled instead of
    // decided, which the count of cancels shows.
    bool recogniser_asked;
  };
  const Case cases[] = {
      {"a wrong word", voice(), SpeechResult{Heard::refused, 0, -4, "book", 2},
       "Quase! Ouça e tente de novo · Almost! Listen and try again",
       {"sounds/practice_almost", "audio/pencil"}, true},
      {"a voice the recogniser hears nothing in", voice(0.2), SpeechResult{Heard::nothing, 0, 0, "", 1},
       "Não ouvi nada · I didn't hear anything", {}, true},
      {"no voice at all", std::nullopt, std::nullopt, "Não ouvi nada · I didn't hear anything", {}, false},
  };
  for (const Case& c : cases) {
    PracticeFixture f;
    auto& p = f.open_card(0, 1);
    if (c.answer) f.speech.answer(*c.answer);
    if (c.mic) f.microphone.set_clip(*c.mic);
    f.tap(&f.button());
    f.frames(70);
    // Drops the word played by the tap itself. What is left to compare is what follows the answer:
    // for a wrong word, the "almost" sound and then the word again.
    f.sound.take_played();
    f.until_answered();
    EXPECT_EQ(f.feedback(), c.feedback) << c.what;
    EXPECT_EQ(f.sound.take_played(), c.played) << c.what;
    EXPECT_FALSE(f.view("Canvas/ScrollView1/resposta/stars").active_in_hierarchy()) << c.what;
    EXPECT_EQ(f.speech.cancels(), c.recogniser_asked ? 0 : 1) << c.what;
    // An attempt in which nothing was heard is still written, as not accepted and with no stars.
    ASSERT_EQ(f.attempts().size(), 1u) << c.what;
    EXPECT_EQ(f.attempts()[0]["accepted"], false) << c.what;
    EXPECT_EQ(f.attempts()[0]["stars"], 0) << c.what;
    // Without a voice it gives up after 4 s of listening.
    if (!c.recogniser_asked) {
      EXPECT_NEAR(static_cast<double>(f.speech.fed()) / Speech::kRate, 4.0, 0.05);
    }
    EXPECT_EQ(p.state, "idle");
  }
}

TEST(Practice, ASecondTapDecidesAtOnceAndTheMainThreadNeverWaits) {
  PracticeFixture f;
  auto& p = f.open_card(1, 2);  // "Blue"
  f.speech.answer({Heard::accepted, 3, -1, "blue", 1});
  // The voice lasts from 0.4 s to 3.4 s of the clip, so the detector cannot end the listening
  // within the 130 frames below; only the second tap can.
  SoundBuffer long_voice = voice(3.0);
  f.microphone.set_clip(long_voice);
  f.tap(&f.button());
  f.frames(130);  // the word (1.2 s), then about a second of listening
  ASSERT_EQ(p.state, "listening");
  // Must come before the tap that ends the listening, or the answer would be there at once and
  // "deciding" could not be observed.
  f.speech.hold(true);  // a slow recogniser
  f.tap(&f.button());
  EXPECT_EQ(p.state, "deciding");
  // 130 frames are about 2.17 s; less the 1.2 s of the word, about 1 s of audio was fed. The limit
  // of 1.6 s shows that the tap did not wait for the voice to end.
  EXPECT_LT(static_cast<double>(f.speech.fed()) / Speech::kRate, 1.6);
  f.frames(5);
  EXPECT_EQ(p.state, "deciding") << "frames go on while the recogniser works";
  f.tap(&f.button());  // a tap while deciding does nothing
  EXPECT_EQ(f.speech.tasks().size(), 1u);
  f.speech.hold(false);
  // One frame is enough to pick up the released answer.
  f.frames(1);
  EXPECT_EQ(p.state, "idle");
  EXPECT_EQ(f.feedback(), "Muito bem! · Well done!");
  EXPECT_EQ(f.attempts().at(0)["word"], "Blue");
  EXPECT_EQ(f.attempts().at(0)["item"], 2);
}

TEST(Practice, NoMicrophoneIsSaidAndLeavingWhileListeningStopsIt) {
  PracticeFixture f;
  f.open_card(0, 1);
  // Set after the card is open: the lack of a microphone is found when listening should begin, not
  // when the card is shown.
  f.microphone.set_none(true);
  f.tap(&f.button());
  f.frames(80);
  EXPECT_EQ(f.feedback(), "Nenhum microfone encontrado · No microphone found");
  EXPECT_TRUE(f.attempts().empty()) << "no attempt was made";
  f.microphone.set_none(false);
  f.microphone.set_clip(voice(3.0));
  f.tap(&f.button());
  f.frames(80);
  // Makes sure the microphone really runs before the scene changes; otherwise the check after it
  // would prove nothing.
  ASSERT_TRUE(f.microphone.recording());
  f.open("menu");
  EXPECT_FALSE(f.microphone.recording());
  EXPECT_GE(f.speech.cancels(), 2);
}

TEST(PracticeFile, IsRotatedLikeTheAnalyticsFileAndCountsTheWordsSaidRight) {
  PracticeFixture f;
  DataModel::instance().matricula = std::string("20231234");
  {
    // An almost full file, with a damaged line and other users' words.
    std::ofstream out(f.files.data_path(kPracticeFile));
    // The first five lines take 279 bytes and the filler line the cap less 299, so the file ends
    // 20 bytes under the cap. The next attempt's line is longer than that and forces the rotation.
    out << R"({"user":"20231234","category":0,"word":"Book","accepted":true})" << "\n"
        << R"({"user":"20231234","category":0,"word":"Book","accepted":true})" << "\n"
        << R"({"user":"20231234","category":1,"word":"Red","accepted":false})" << "\n"
        << R"({"user":"someone else","category":1,"word":"Blue","accepted":true})" << "\n"
        << "{\"user\":\"20231234\",\"wo\n"
        << std::string(kLogFileCapBytes - 300, ' ') << "\n";
  }
  f.open_card(0, 1);
  f.speech.answer({Heard::accepted, 1, -5, "pencil", 1});
  f.microphone.set_clip(voice());
  f.tap(&f.button());
  f.frames(70);
  f.until_answered();
  EXPECT_TRUE(f.data_file_exists(std::string(kPracticeFile) + ".1"));
  // Had the file not been rotated, attempts() would throw on the damaged line.
  EXPECT_EQ(f.attempts().size(), 1u) << "the new file holds the new attempt";
  // The count takes in the rotated file, where Book is, as well as the new one, where Pencil is. A
  // word said right twice counts once; the refused Red, the other user's Blue and the damaged line
  // add nothing.
  EXPECT_EQ(count_spoken_words(f.files, "20231234"), 2) << "Book (once) and Pencil";
  EXPECT_EQ(count_spoken_words(f.files, "nobody"), 0);
}

}  // namespace
}  // namespace quillo::testing
