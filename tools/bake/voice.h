#pragma once
// The cards' words spoken in English: festival with the HTS voice of slt where it is
// installed, else flite's slt, else espeak-ng; then trimmed of silence, normalised (sox) and
// packed as Ogg Vorbis (oggenc).

#include <string>

namespace quillo::bake {

struct Voice {
  enum class Kind { none, festival, flite, espeak } kind = Kind::none;
  std::string name;  // goes into the sounds' stamps: another voice makes other sounds
};

// The most natural voice on this machine; Kind::none with `why` when no voice or no sox or
// oggenc is installed.
Voice choose_voice(std::string& why);

// The characters the voices read as English words.
bool sayable(const std::string& text, std::string& why);

// Speaks `text` into the Ogg file `out`, using `work` (a folder of its own) for the steps.
// `serial` is the Ogg stream number, fixed so that the same text gives the same bytes.
bool speak(const Voice& v, const std::string& text, const std::string& out, const std::string& work, unsigned serial,
           std::string& why);

// Length in seconds of a 16-bit PCM WAV file; negative when it is not one.
double wav_seconds(const std::string& path);

}  // namespace quillo::bake
