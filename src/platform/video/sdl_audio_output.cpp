/*
 * Queues 16-bit stereo sound on an SDL device, which is opened by the first push made while
 * playing. Without a device, push still counts the frames it is given.
 */
#include "platform/video/sdl_audio_output.h"

#include <SDL.h>

namespace quillo {

SdlAudioOutput::SdlAudioOutput(bool use_device, std::function<void(const std::string&)> log)
    : use_device_(use_device), log_(std::move(log)) {}

SdlAudioOutput::~SdlAudioOutput() {
  if (device_) SDL_CloseAudioDevice(device_);
}

void SdlAudioOutput::play() {
  playing_ = true;
  if (device_) SDL_PauseAudioDevice(device_, 0);
}

void SdlAudioOutput::pause() {
  playing_ = false;
  if (device_) {
    SDL_PauseAudioDevice(device_, 1);
    // Otherwise the next play would start with sound queued before the pause.
    SDL_ClearQueuedAudio(device_);
  }
}

bool SdlAudioOutput::open_device(int rate) {
  if (device_) return true;
  if (device_failed_ || !use_device_) return false;
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    // Remembered so that later pushes neither retry nor log again.
    device_failed_ = true;
    if (log_) log_(std::string("video: no sound: ") + SDL_GetError());
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (!device_) {
    device_failed_ = true;
    if (log_) log_(std::string("video: no sound: ") + SDL_GetError());
    return false;
  }
  // SDL opens devices paused, so one opened during playback has to be started here.
  SDL_PauseAudioDevice(device_, playing_ ? 0 : 1);
  return true;
}

void SdlAudioOutput::push(const int16_t* samples, size_t frames, int rate) {
  if (!playing_ || frames == 0) return;
  rate_ = rate;
  given_ += frames;
  // SDL counts bytes: a stereo frame takes 4, so 1024 frames queue 4096.
  if (open_device(rate)) SDL_QueueAudio(device_, samples, static_cast<Uint32>(frames * 2 * sizeof(int16_t)));
}

}  // namespace quillo
