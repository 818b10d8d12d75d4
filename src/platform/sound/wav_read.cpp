// Reading WAV files and changing their rate, through SDL's own reader and converter.

#include <SDL2/SDL.h>

#include <algorithm>

#include "platform/sound/sound.h"

namespace quillo {

namespace {

// Everything a flushed stream holds (it may hand it over in more than one piece).
std::vector<float> drain(SDL_AudioStream* s) {
  std::vector<float> out;
  float chunk[4096];
  for (int got; (got = SDL_AudioStreamGet(s, chunk, sizeof chunk)) > 0;)
    out.insert(out.end(), chunk, chunk + static_cast<size_t>(got) / sizeof(float));
  return out;
}

// Mono samples at another rate, through SDL's resampler. Its filter holds back the last few
// milliseconds even when flushed, so quiet is fed after them and the result cut to length.
std::vector<float> resample(std::vector<float> in, int rate, int to_rate) {
  if (in.empty() || rate <= 0 || to_rate <= 0) return {};
  const size_t want = static_cast<size_t>(static_cast<double>(in.size()) * to_rate / rate + 0.5);
  SDL_AudioStream* s = SDL_NewAudioStream(AUDIO_F32SYS, 1, rate, AUDIO_F32SYS, 1, to_rate);
  if (!s) return {};
  in.resize(in.size() + static_cast<size_t>(rate / 10), 0.f);
  std::vector<float> out;
  if (SDL_AudioStreamPut(s, in.data(), static_cast<int>(in.size() * sizeof(float))) == 0 && SDL_AudioStreamFlush(s) == 0)
    out = drain(s);
  SDL_FreeAudioStream(s);
  out.resize(want, 0.f);
  return out;
}

}  // namespace

std::optional<SoundBuffer> read_wav(const std::string& path, std::string* error) {
  SDL_AudioSpec spec{};
  Uint8* data = nullptr;
  Uint32 len = 0;
  if (!SDL_LoadWAV(path.c_str(), &spec, &data, &len)) {
    if (error) *error = path + " is no WAV file this app reads (" + SDL_GetError() + ")";
    return std::nullopt;
  }
  SoundBuffer b;
  b.channels = spec.channels;
  b.frequency = spec.freq;
  SDL_AudioStream* s = SDL_NewAudioStream(spec.format, spec.channels, spec.freq, AUDIO_F32SYS, spec.channels, spec.freq);
  bool ok = s && SDL_AudioStreamPut(s, data, static_cast<int>(len)) == 0 && SDL_AudioStreamFlush(s) == 0;
  if (ok) {
    b.samples = drain(s);
  }
  if (s) SDL_FreeAudioStream(s);
  SDL_FreeWAV(data);
  if (!ok) {
    if (error) *error = path + ": its samples could not be read";
    return std::nullopt;
  }
  return b;
}

SoundBuffer to_mono(const SoundBuffer& buffer, int frequency) {
  SoundBuffer out;
  out.channels = 1;
  out.frequency = frequency;
  const size_t ch = static_cast<size_t>(std::max(1, buffer.channels));
  std::vector<float> mono(buffer.samples.size() / ch);
  for (size_t f = 0; f < mono.size(); ++f) {
    float sum = 0;
    for (size_t c = 0; c < ch; ++c) sum += buffer.samples[f * ch + c];
    mono[f] = sum / static_cast<float>(ch);
  }
  out.samples = buffer.frequency == frequency ? std::move(mono) : resample(std::move(mono), buffer.frequency, frequency);
  return out;
}

}  // namespace quillo
