// The spoken words: every card at one loudness, and nothing of the word cut with the silence
// around it, weak consonants included (the f of "fish", the k of "pink").
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

#include "support/fixture.h"
#include "tools/bake/voice.h"

namespace fs = std::filesystem;
using namespace quillo::bake;

namespace {

// Everything of the word within this much of its loudest 10 ms must survive the bake.
constexpr double kWordBelowPeakDb = 40;

// First and last 10 ms window at most kWordBelowPeakDb below the loudest one.
std::pair<size_t, size_t> word_span(const Wav& w) {
  const auto levels = window_levels(w);
  const double peak = *std::max_element(levels.begin(), levels.end());
  size_t first = levels.size(), last = 0;
  for (size_t k = 0; k < levels.size(); ++k)
    if (levels[k] >= peak - kWordBelowPeakDb) {
      first = std::min(first, k);
      last = k;
    }
  const size_t n = static_cast<size_t>(w.rate * kLevelWindow);
  return {first * n, (last + 1) * n};
}

double db(double x) { return 20 * std::log10(x); }

// A made-up render: room noise, a weak fricative, a loud vowel, a weak release, noise.
Wav synthetic_word(double vowel_dbfs, double floor_db) {
  Wav w;
  w.rate = 32000;
  std::mt19937 rng(5);
  std::normal_distribution<float> noise(0.f, 1.f);
  const double vowel = std::pow(10.0, vowel_dbfs / 20);
  auto part = [&](double secs, double level, bool tone) {
    for (int k = 0; k < static_cast<int>(secs * w.rate); ++k) {
      const double t = static_cast<double>(k) / w.rate;
      const double x = tone ? std::sin(2 * M_PI * 220 * t) + 0.5 * std::sin(2 * M_PI * 660 * t) : 0.5 * noise(rng);
      w.samples.push_back(static_cast<float>(level * x));
    }
  };
  part(0.3, vowel * std::pow(10.0, floor_db / 20), false);
  part(0.12, vowel * std::pow(10.0, -32 / 20.0), false);  // "f"
  part(0.25, vowel, true);
  part(0.145, vowel * std::pow(10.0, -36 / 20.0), false);  // "k" released
  part(0.3, vowel * std::pow(10.0, floor_db / 20), false);
  return w;
}

// The ogg file decoded to mono samples.
std::optional<Wav> decode_ogg(const fs::path& p) {
  OggVorbis_File vf;
  if (ov_fopen(p.c_str(), &vf) != 0) return std::nullopt;
  Wav w;
  w.rate = static_cast<int>(ov_info(&vf, -1)->rate);
  char buf[8192];
  int section = 0;
  for (long got; (got = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section)) > 0;)
    for (long k = 0; k + 1 < got; k += 2) w.samples.push_back(*reinterpret_cast<int16_t*>(buf + k) / 32768.f);
  ov_clear(&vf);
  return w;
}

}  // namespace

TEST(Voice, QuietAndLoudRendersComeOutAtOneLoudnessWithTheirWeakEdgesKept) {
  // The vowel's level, and the room noise's below it (a hissing voice lifts it).
  for (const auto& [level, floor] : {std::pair{-30.0, -65.0}, {-12.0, -65.0}, {-1.0, -65.0}, {-12.0, -47.0}}) {
    SCOPED_TRACE("vowel at " + std::to_string(level) + " dBFS, noise " + std::to_string(floor) + " dB below");
    const Wav raw = synthetic_word(level, floor);
    std::string why;
    const auto out = clean_word(raw, why);
    ASSERT_TRUE(out) << why;
    const auto [first, last] = word_span(raw);
    EXPECT_LE(out->begin, first) << "the start of the word is cut";
    EXPECT_GE(out->end, last) << "the end of the word is cut";
    EXPECT_LE(first - out->begin, static_cast<size_t>(0.1 * raw.rate)) << "silence kept before the word";
    EXPECT_LE(out->end - last, static_cast<size_t>(0.15 * raw.rate)) << "silence kept after the word";
    const auto loud = measure_loudness(*out);
    ASSERT_TRUE(loud);
    EXPECT_LE(db(loud->true_peak), -0.9);
    EXPECT_NEAR(loud->lufs, -18, 0.5);
  }
}

TEST(Voice, SilenceIsNoWord) {
  Wav quiet{32000, std::vector<float>(32000, 0.f)};
  std::string why;
  EXPECT_FALSE(clean_word(quiet, why));
  EXPECT_FALSE(why.empty());
  Wav click{32000, std::vector<float>(100, 0.5f)};  // shorter than one loudness block
  EXPECT_FALSE(clean_word(click, why));
}

// The voice's own renders of words whose ends are weak, against what the build shipped: every
// part of the render within 40 dB of its peak is in the packaged clip.
TEST(Voice, TheShippedClipsHoldTheWholeWord) {
  std::string why;
  const Voice v = choose_voice(why);
  if (v.kind != Voice::Kind::festival) GTEST_SKIP() << "the build's clips are festival's: " << why;
  quillo::testing::TempDir tmp;
  const fs::path audio = fs::path(QUILLO_BINARY_DIR) / "assets" / "audio";
  for (const auto& [word, clip] : {std::pair{"fork", "kitchen_fork.ogg"}, {"foot", "body_foot.ogg"},
                                   {"fish", "animals_fish.ogg"}, {"pink", "colours_pink.ogg"}}) {
    SCOPED_TRACE(word);
    const auto raw = render(v, word, tmp.path() + "/" + word, why);
    ASSERT_TRUE(raw) << why;
    const auto cleaned = clean_word(*raw, why);
    ASSERT_TRUE(cleaned) << why;
    const auto [first, last] = word_span(*raw);
    EXPECT_LE(cleaned->begin, first);
    EXPECT_GE(cleaned->end, last);
    // The shipped clip, decoded: its word lasts as long as the render's (Vorbis smears a little).
    const auto shipped = decode_ogg(audio / clip);
    ASSERT_TRUE(shipped) << clip;
    const auto [s_first, s_last] = word_span(*shipped);
    const double render_secs = static_cast<double>(last - first) / raw->rate;
    const double shipped_secs = static_cast<double>(s_last - s_first) / shipped->rate;
    EXPECT_GT(shipped_secs, render_secs - 0.03) << clip << " lost part of the word";
  }
}
