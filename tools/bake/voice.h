#pragma once
// The cards' words spoken in English: festival with the HTS voice of slt where it is
// installed, else flite's slt, else espeak-ng; then brought to one loudness (EBU R128,
// libebur128), trimmed of the silence around the word as measured against the word's own level,
// so its weak consonants stay whole, and packed as Ogg Vorbis (oggenc).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quillo::bake {

struct Voice {
  enum class Kind { none, festival, flite, espeak } kind = Kind::none;
  std::string name;  // goes into the sounds' stamps: another voice makes other sounds
};

// The most natural voice on this machine; Kind::none with `why` when no voice or no oggenc
// is installed.
Voice choose_voice(std::string& why);

// The characters the voices read as English words.
bool sayable(const std::string& text, std::string& why);

// Speaks `text` into the Ogg file `out`, using `work` (a folder of its own) for the steps.
// `serial` is the Ogg stream number, fixed so that the same text gives the same bytes.
bool speak(const Voice& v, const std::string& text, const std::string& out, const std::string& work, unsigned serial,
           std::string& why);

// A mono sound, samples in -1..1.
struct Wav {
  int rate = 0;
  std::vector<float> samples;
  // After clean_word: the part of the normalised render that was kept, in its samples.
  size_t begin = 0, end = 0;
};
// The voice's own render of `text`, untouched, using `work` for its files.
std::optional<Wav> render(const Voice& v, const std::string& text, const std::string& work, std::string& why);

std::optional<Wav> read_wav(const std::string& path);  // 16-bit PCM; the first channel
bool write_wav(const std::string& path, const Wav& w);  // 16-bit PCM mono

// Level in dB of full scale of each 10 ms of the sound (RMS).
inline constexpr double kLevelWindow = 0.01;
std::vector<double> window_levels(const Wav& w);

// Integrated loudness (LUFS) and true peak (linear) by EBU R128; nullopt when the sound is too
// short or too quiet to measure.
struct Loudness {
  double lufs = 0, true_peak = 0;
};
std::optional<Loudness> measure_loudness(const Wav& w);

// The voice's render made a card's word: brought to one loudness, the silence around it cut
// with margins, padded with a breath of silence. nullopt with `why` when there is no word.
std::optional<Wav> clean_word(const Wav& raw, std::string& why);

}  // namespace quillo::bake
