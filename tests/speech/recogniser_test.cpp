// The recogniser with the packaged model, on card words said by voices the app did not bake
// (flite's other voices, espeak-ng's, two child-like ones with room noise), rendered by the
// build; the voice detector and the WAV reading that feed it.

#include <atomic>
#include <cmath>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/log/log.h"
#include "support/fixture.h"
#include "support/speech_voices.h"

namespace quillo::testing {
namespace {

// Follows speech from a card's text to a verdict: splitting the text into words, finding the voice
// in the samples, bringing recordings to 16 kHz mono, and the recogniser itself. The smaller parts
// are tested on made-up signals with known times and levels. The recogniser then judges rendered
// clips on two threads, and the shares of right and wrong words it accepts are held to limits set
// for each category.
TEST(SpeechWords, AreTheDictionarysWordsOfTheCardsText) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  // Line breaks, dots and spaces all separate words, and blank text gives none. Letters outside
  // ASCII are kept within their word.
  for (const Case& c : {Case{"Pencil", {"pencil"}}, Case{"school\nbag", {"school", "bag"}}, Case{"P.E.", {"p", "e"}},
                        Case{"T shirt", {"t", "shirt"}}, Case{"  ", {}}, Case{"Maçã", {"ma\xc3\xa7\xc3\xa3"}}})
    EXPECT_EQ(speech_words(c.text), c.words) << c.text;
}

// Samples of a quiet start, a tone burst of `voiced` seconds at `level`, quiet after.
std::vector<float> burst(double lead, double voiced, double after, float level, float room = 0) {
  // 0.4 s + 0.5 s + 1.2 s at 16 kHz makes 33,600 samples.
  std::vector<float> s(static_cast<size_t>((lead + voiced + after) * Speech::kRate));
  // A fixed seed gives the same noise on every run.
  uint32_t seed = 1;
  for (size_t k = 0; k < s.size(); ++k) {
    const double t = static_cast<double>(k) / Speech::kRate;
    seed = seed * 1664525u + 1013904223u;
    // The upper 24 bits of the seed, divided by 2^23 and less 1, give a value from -1 up to but
    // not including 1. With room at 0 the quiet parts are exactly zero.
    const float noise = room * (static_cast<float>(seed >> 8) / 8388608.f - 1.f);
    s[k] = noise + ((t >= lead && t < lead + voiced) ? level * static_cast<float>(std::sin(2 * M_PI * 200 * t)) : 0.f);
  }
  return s;
}

TEST(VoiceDetector, FindsTheVoiceAboveTheRoomAndItsEnd) {
  struct Case {
    const char* what;
    std::vector<float> samples;
    bool started, ended;
    // In seconds, and compared only when the matching flag is true: the third case gives an end of
    // 0.9 that is not checked, as the voice has not ended yet.
    double start, end;
  };
  const Case cases[] = {
      {"a word in a quiet room", burst(0.4, 0.5, 1.2, 0.3), true, true, 0.4, 0.9},
      {"a word in a noisy room", burst(0.4, 0.5, 1.2, 0.3, 0.02), true, true, 0.4, 0.9},
      {"a word not yet followed by a second of quiet", burst(0.4, 0.5, 0.8, 0.3), true, false, 0.4, 0.9},
      {"silence", burst(3, 0, 0, 0), false, false, 0, 0},
      {"steady noise", burst(3, 0, 0, 0, 0.05), false, false, 0, 0},
      {"a steady tone from the start", burst(0, 3, 0, 0.5), false, false, 0, 0},
      {"a click shorter than a syllable", burst(0.4, 0.03, 2, 0.5), false, false, 0, 0},
      {"a whisper under the room's noise", burst(0.4, 0.5, 1.2, 0.01, 0.03), false, false, 0, 0},
  };
  for (const Case& c : cases) {
    // A new detector for each case, since it remembers what it was fed.
    VoiceDetector v;
    // In frames of 1/60 s, as the microphone delivers them.
    for (size_t at = 0; at < c.samples.size(); at += 266)
      v.feed(c.samples.data() + at, std::min<size_t>(266, c.samples.size() - at));
    EXPECT_EQ(v.speech_started(), c.started) << c.what;
    EXPECT_EQ(v.speech_ended(), c.ended) << c.what;
    if (c.started) {
      // 0.05 s is three microphone frames.
      EXPECT_NEAR(v.speech_start(), c.start, 0.05) << c.what;
    }
    if (c.ended) {
      EXPECT_NEAR(v.speech_end(), c.end, 0.05) << c.what;
    }
  }
}

TEST(WavReading, AnyRateAndLayoutBecomesMono16kAndBadFilesAreRefused) {
  TempDir dir;
  SoundBuffer stereo;
  stereo.channels = 2;
  stereo.frequency = 44100;
  // Samples of the two channels alternate, so one second takes 44100 * 2 of them and the left
  // channel has the even places.
  stereo.samples.assign(44100 * 2, 0.f);
  for (size_t k = 0; k < stereo.samples.size(); k += 2) stereo.samples[k] = 0.5f;  // left only
  Files files(dir.path(), dir.path());
  const std::string path = save_wav(files, dir.path(), "s", stereo);
  ASSERT_FALSE(path.empty());
  auto read = read_wav(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->channels, 2);
  EXPECT_EQ(read->frequency, 44100);
  const SoundBuffer mono = to_mono(*read, Speech::kRate);
  EXPECT_NEAR(static_cast<double>(mono.samples.size()), 16000, 20);
  // Left 0.5 and right 0 average to 0.25. Sample 8000 is half a second in, far from both ends of
  // the sound.
  EXPECT_NEAR(mono.samples[8000], 0.25, 0.01) << "the channels are averaged";

  std::ofstream(dir.path() + "/bad.wav") << "RIFF not really";
  std::string error;
  EXPECT_FALSE(read_wav(dir.path() + "/bad.wav", &error));
  // The message has to name the file that could not be read.
  EXPECT_NE(error.find("bad.wav"), std::string::npos) << error;
  EXPECT_FALSE(read_wav(dir.path() + "/missing.wav", &error));
}

TEST(SignalMicrophone, HearsAGivenClipAtItsOwnRateThenSilenceUntilTheTone) {
  SignalMicrophone mic;
  SoundBuffer clip;
  clip.frequency = 8000;
  clip.samples.assign(8000, 0.5f);  // a second
  mic.set_clip(clip);
  ASSERT_TRUE(mic.start(2, Speech::kRate));
  // 120 updates of 1/60 s fill the 2 s buffer: 2 * 16000 = 32000 samples.
  for (int k = 0; k < 120; ++k) mic.update(1.f / 60);
  EXPECT_EQ(mic.captured(), 32000u);
  EXPECT_NEAR(mic.buffer().samples[8000], 0.5, 0.01);
  // Sample 20000 is at 1.25 s, after the one-second clip; sample 8000, at 0.5 s, is still inside
  // it.
  EXPECT_EQ(mic.buffer().samples[20000], 0.f);
  ASSERT_TRUE(mic.start(1, Speech::kRate));
  mic.update(0.5f);
  EXPECT_EQ(mic.buffer().samples[100], 0.f) << "the clip was heard once";
  mic.set_tone();
  ASSERT_TRUE(mic.start(1, Speech::kRate));
  mic.update(0.5f);
  EXPECT_NE(mic.buffer().samples[10], 0.f);
}

TEST(Recogniser, WithoutItsModelKnowsNoWordAndHearsNothing) {
  TempDir dir;
  MemoryLog log;
  auto s = make_pocketsphinx_speech(dir.path() + "/none", &log);
  // The model is loaded in the background, so the test waits for at most 200 * 5 ms, one second. A
  // failed load must also end in ready, or a caller would wait for ever.
  for (int k = 0; k < 200 && !s->ready(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(s->ready());
  EXPECT_FALSE(s->knows("pencil"));
  // The detector does find a voice in this burst, as its first case shows, so "nothing" here is
  // the recogniser's own verdict.
  const auto quiet = burst(0.4, 0.5, 1.2, 0.3);
  SoundBuffer b;
  b.frequency = Speech::kRate;
  b.samples = quiet;
  const Attempt a = say(*s, {"pencil", {"pen"}}, b);
  EXPECT_EQ(a.result.verdict, Heard::nothing);
  EXPECT_TRUE(log.contains("speaking practice is off"));
}

TEST(Recogniser, KnowsTheCardsWordsAndNotMadeUpOnes) {
  auto s = ready_speech();
  for (const char* w : {"pencil", "school\nbag", "P.E.", "Maths", "T shirt", "clap your\nhands"}) EXPECT_TRUE(s->knows(w)) << w;
  // One unknown word makes the whole text unknown, and so does a text without words.
  for (const char* w : {"Dinossauro", "zzgrblx", "", "pencil zzgrblx"}) EXPECT_FALSE(s->knows(w)) << w;
}

// Each category: its cards said right by every test voice, each said as the next card's word
// (a wrong word of the same category), and the quiet clips.
struct CategoryCase {
  // Looks up the category in the voice index, and also names the test, so it may hold only
  // letters, digits and underscores.
  const char* key;
  double min_accepted;  // of the right words, all voices
  double max_wrong_accepted;
};

// Each category runs as a test of its own, with its own limits.
class RecogniserOnVoices : public ::testing::TestWithParam<CategoryCase> {};

TEST_P(RecogniserOnVoices, AcceptsTheWordRefusesAnotherAndSilence) {
  const VoiceIndex idx = read_voice_index();
  ASSERT_TRUE(idx.ok) << "no test voices in " << voices_dir();
  const VoiceIndex::Category* cat = nullptr;
  for (const auto& c : idx.categories)
    if (c.key == GetParam().key) cat = &c;
  ASSERT_TRUE(cat) << GetParam().key;
  struct Job {
    std::string path;
    // The word asked for, which for a wrong job is not the word said in the clip.
    size_t k;
    bool right;
  };
  std::vector<Job> jobs;
  for (const auto& v : idx.voices)
    for (size_t k = 0; k < cat->words.size(); ++k) {
      jobs.push_back({clip_path(v, cat->key, k), k, true});
      // Asks for word k but plays the next one; the last word takes the first one's clip. The
      // category needs at least two words for this to be a wrong word.
      jobs.push_back({clip_path(v, cat->key, (k + 1) % cat->words.size()), k, false});
    }
  // Quiet clips are judged against the category's first word and count as wrong jobs.
  for (const auto& q : idx.quiet) jobs.push_back({voices_dir() + "/quiet/" + q + ".wav", 0, false});
  std::atomic<size_t> next{0};
  std::mutex mu;
  int right = 0, right_ok = 0, wrong = 0, wrong_ok = 0;
  std::vector<std::string> misses;
  auto work = [&] {
    // Each thread has its own recogniser, so the slow decoding needs no lock.
    auto speech = ready_speech();
    // next++ hands each job to exactly one thread; a thread stops when its number is past the last
    // job.
    for (size_t j; (j = next++) < jobs.size();) {
      const SoundBuffer clip = clip_16k(jobs[j].path);
      const Attempt a = say(*speech, task_for(*cat, jobs[j].k), clip);
      const bool accepted = a.voice_found && a.result.verdict == Heard::accepted;
      // Guards the counters and misses, which both threads change.
      std::lock_guard<std::mutex> l(mu);
      if (jobs[j].right) {
        ++right;
        right_ok += accepted;
        if (!accepted) misses.push_back(jobs[j].path + " heard \"" + a.result.heard + "\"");
        if (accepted) {
          EXPECT_GE(a.result.stars, 1);
          EXPECT_LE(a.result.stars, 3);
        }
      } else {
        ++wrong;
        wrong_ok += accepted;
        if (accepted) misses.push_back(jobs[j].path + " accepted for \"" + cat->words[jobs[j].k] + "\"");
        // The limit on wrong words is a percentage and would let a few through; an accepted quiet
        // clip fails the test by itself.
        if (jobs[j].path.find("/quiet/") != std::string::npos) {
          EXPECT_FALSE(accepted) << jobs[j].path;
        }
      }
    }
  };
  std::thread t1(work), t2(work);
  // Both threads must be done before the counters are read without the lock.
  t1.join();
  t2.join();
  std::string detail;
  for (const auto& m : misses) detail += "\n  " + m;
  // Percentages: for "classroom", 45 of 50 right words is 90 and just passes. The misses are
  // printed only if a limit is broken.
  EXPECT_GE(100.0 * right_ok / right, GetParam().min_accepted) << detail;
  EXPECT_LE(100.0 * wrong_ok / wrong, GetParam().max_wrong_accepted) << detail;
}

// A few categories of different kinds: short words, long ones, two-word cards, near rhymes.
INSTANTIATE_TEST_SUITE_P(Categories, RecogniserOnVoices,
                         ::testing::Values(CategoryCase{"classroom", 90, 5}, CategoryCase{"numbers", 80, 5},
                                           CategoryCase{"animals", 80, 5}, CategoryCase{"actions", 88, 5}),
                         [](const auto& i) { return std::string(i.param.key); });

}  // namespace
}  // namespace quillo::testing
