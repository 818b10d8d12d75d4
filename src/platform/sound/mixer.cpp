// The real sound: SDL2_mixer for playback, SDL2's capture device for the microphone.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <filesystem>

#include "platform/files/files.h"
#include "platform/sound/sound.h"

namespace quillo {

namespace {

// Owns one decoded sound. ok() and seconds() mean something only after finished() has run once,
// and an empty path gives a clip that finishes but is never ok.
class MixerClip : public SoundClip {
 public:
  MixerClip(std::string name, std::string path) : SoundClip(std::move(name)), path_(std::move(path)) {}
  ~MixerClip() override {
    // SDL_mixer halts a channel still playing the chunk it frees, so a sound is cut short when its
    // clip's last owner lets go.
    if (chunk_) Mix_FreeChunk(chunk_);
  }
  // Decoding happens at the first check, in the frame that asks, so a board that starts many
  // loads does not decode them all while it is being built.
  bool finished() override {
    if (!checked_) {
      // Set before the load, so a file that fails to decode is not tried again every frame.
      checked_ = true;
      if (!path_.empty()) chunk_ = Mix_LoadWAV(path_.c_str());
    }
    return true;
  }
  bool ok() const override { return chunk_ != nullptr; }
  // Bytes divided by the rate, channels and sample size asked for in Mix_OpenAudio; change them
  // together. 352800 bytes give 2 seconds.
  double seconds() const override { return chunk_ ? chunk_->alen / (44100.0 * 2 * 2) : 0; }
  Mix_Chunk* chunk() const { return chunk_; }

 private:
  std::string path_;
  bool checked_ = false;
  Mix_Chunk* chunk_ = nullptr;
};

}  // namespace

// On failure the object stays usable but silent: ok_ is still false, error_ says why, and play
// returns false. `files` is held by reference and must outlive this object.
MixerSound::MixerSound(const Files& files) : files_(files) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error_ = SDL_GetError();
    return;
  }
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    error_ = Mix_GetError();
    return;
  }
  Mix_AllocateChannels(16);
  ok_ = true;
}

MixerSound::~MixerSound() {
  if (ok_) {
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
  }
}

// Never returns null: an address that leads to no file gives a clip that is not ok.
std::shared_ptr<SoundClip> MixerSound::load(const std::string& address) {
  std::string path;
  const std::string prefix = "file://";
  std::error_code ec;
  if (address.compare(0, prefix.size(), prefix) == 0) {
    path = address.substr(prefix.size());
  } else if (address.find("..") == std::string::npos) {
    // The first match wins, so "audio/pencil" finds pencil.ogg before pencil.wav.
    for (const char* ext : {"", ".ogg", ".wav"}) {
      const std::string p = files_.asset_path(address + ext);
      if (std::filesystem::is_regular_file(p, ec)) {
        path = p;
        break;
      }
    }
  }
  // Without an open mixer the clip gets no path, so it never tries to decode.
  if (!ok_) path.clear();
  return std::make_shared<MixerClip>(address, path);
}

// Calling finished() decodes the clip if nobody has checked it yet. A clip made by another kind of
// Sound is refused.
bool MixerSound::play(SoundClip& clip) {
  auto* m = dynamic_cast<MixerClip*>(&clip);
  if (!ok_ || !m || !m->finished() || !m->chunk()) return false;
  // Plays once on the first free channel; with all channels busy the result is false.
  return Mix_PlayChannel(-1, m->chunk(), 0) >= 0;
}

void MixerSound::stop_all() {
  if (ok_) Mix_HaltChannel(-1);
}

SdlMicrophone::~SdlMicrophone() { stop(); }

bool SdlMicrophone::start(int seconds, int frequency, std::string* error) {
  stop();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = frequency;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 1024;
  // The last 0 allows no change of format, so SDL converts to the rate asked for and the samples
  // fit buffer_ as they come.
  device_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
  if (device_ == 0) {
    if (error) *error = std::string("no microphone: ") + SDL_GetError();
    return false;
  }
  buffer_ = SoundBuffer::mono(seconds, frequency);
  written_ = 0;
  full_ = false;
  // SDL opens devices paused; capture begins here, once the buffer is ready.
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlMicrophone::drain() {
  if (device_ == 0) return;
  float chunk[4096];
  for (;;) {
    const Uint32 got = SDL_DequeueAudio(device_, chunk, sizeof chunk);
    if (got == 0) break;
    // Samples beyond the buffer's end are dropped: with 43000 of 44100 filled, a piece of 4096
    // adds 1100 and ends the recording.
    const size_t n = std::min<size_t>(got / sizeof(float), buffer_.samples.size() - written_);
    std::copy(chunk, chunk + n, buffer_.samples.begin() + static_cast<long>(written_));
    written_ += n;
    if (written_ >= buffer_.samples.size()) {
      full_ = true;
      SDL_CloseAudioDevice(device_);
      device_ = 0;
      return;
    }
  }
}

void SdlMicrophone::update(float) { drain(); }

void SdlMicrophone::stop() {
  // Must come before closing, which discards what SDL still has queued. It may close the device
  // itself when the buffer fills, hence the check after it.
  drain();
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
}

}  // namespace quillo
