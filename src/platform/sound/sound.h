#pragma once
// Sound: playing packaged sounds and sound files of the data folder, and recording from the
// default microphone. The app wires SDL2_mixer and SDL2 capture; tests and headless runs wire
// the doubles below, which keep what was played and yield a made-up signal.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillo {

class Files;

// A sound being loaded or loaded. Loading is asynchronous: callers check `finished()` once per
// frame until it is true; then `ok()` tells whether the sound can be played.
class SoundClip {
 public:
  virtual ~SoundClip() = default;
  const std::string& name() const { return name_; }
  virtual bool finished() = 0;
  virtual bool ok() const = 0;
  virtual double seconds() const = 0;

 protected:
  explicit SoundClip(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

// What plays an item's sound: holds one clip (or none yet), like a speaker placed on a page.
struct SoundSource {
  std::shared_ptr<SoundClip> clip;
  bool has_sound() const { return clip && clip->finished() && clip->ok(); }
};

class Sound {
 public:
  virtual ~Sound() = default;
  // `address` is a packaged sound by name ("audio/pencil", extension optional: .ogg, .wav) or
  // "file://" followed by a path in the data folder.
  virtual std::shared_ptr<SoundClip> load(const std::string& address) = 0;
  // Starts playing a loaded clip; false when it cannot be played (not loaded, failed).
  virtual bool play(SoundClip& clip) = 0;
  virtual void stop_all() = 0;
};

// Plays nothing and keeps the names of what was started. Loads finish at their first check:
// packaged sounds when the file is in the assets folder, files when they exist.
class RecordingSound : public Sound {
 public:
  RecordingSound(const Files* files = nullptr) : files_(files) {}
  std::shared_ptr<SoundClip> load(const std::string& address) override;
  bool play(SoundClip& clip) override;
  void stop_all() override {}
  const std::vector<std::string>& played() const { return played_; }
  const std::vector<std::string>& loaded() const { return loaded_; }
  // Names played since the last call (the headless driver's "expect playing").
  std::vector<std::string> take_played();
  void set_files(const Files* f) { files_ = f; }

 private:
  const Files* files_;
  std::vector<std::string> played_;
  std::vector<std::string> loaded_;
  size_t taken_ = 0;
};

// SDL2_mixer playback of WAV and Ogg Vorbis. Falls back to silence (logging why) when no audio
// device opens; `ok()` tells which.
class MixerSound : public Sound {
 public:
  explicit MixerSound(const Files& files);
  ~MixerSound() override;
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  std::shared_ptr<SoundClip> load(const std::string& address) override;
  bool play(SoundClip& clip) override;
  void stop_all() override;

 private:
  const Files& files_;
  bool ok_ = false;
  std::string error_;
};

// A recording: interleaved samples from -1 to 1.
struct SoundBuffer {
  int channels = 1;
  int frequency = 44100;
  std::vector<float> samples;  // frames × channels
  size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
  // A mono buffer of silence, `seconds` long, that a recording fills.
  static SoundBuffer mono(int seconds, int frequency) {
    SoundBuffer b;
    b.frequency = frequency;
    b.samples.assign(static_cast<size_t>(std::max(0, seconds)) * static_cast<size_t>(std::max(0, frequency)), 0.f);
    return b;
  }
};

class Microphone {
 public:
  virtual ~Microphone() = default;
  // Starts recording from the default device into a new silent buffer of `seconds` at
  // `frequency` Hz, without looping. False (with a reason) when there is no microphone.
  virtual bool start(int seconds, int frequency, std::string* error = nullptr) = 0;
  // Moves what was captured since the last call into the buffer; `dt` is the frame's duration.
  // Recording ends by itself when the buffer is full.
  virtual void update(float dt) = 0;
  virtual void stop() = 0;
  virtual bool recording() const = 0;
  // True once the buffer filled up (recording ended by itself).
  virtual bool full() const = 0;
  virtual const SoundBuffer& buffer() const = 0;
  // Frames of the buffer filled so far in this recording.
  virtual size_t captured() const { return full() ? buffer().frames() : 0; }
};

// Yields a sine tone (440 Hz at half volume by default) while recording, or no microphone.
class SignalMicrophone : public Microphone {
 public:
  explicit SignalMicrophone(double hz = 440, double amplitude = 0.5) : hz_(hz), amplitude_(amplitude) {}
  void set_none(bool none) { none_ = none; }
  // From now on the recordings hear `clip` (any rate and channels, taken once from its start),
  // then silence; `set_tone()` goes back to the tone.
  void set_clip(SoundBuffer clip);
  void set_tone() { clip_.reset(); }
  size_t captured() const override { return written_; }
  bool start(int seconds, int frequency, std::string* error = nullptr) override;
  void update(float dt) override;
  void stop() override;
  bool recording() const override { return recording_; }
  bool full() const override { return full_; }
  const SoundBuffer& buffer() const override { return buffer_; }
  int starts() const { return starts_; }

 private:
  void advance(size_t frames);
  double hz_, amplitude_;
  bool none_ = false;
  bool recording_ = false;
  bool full_ = false;
  size_t written_ = 0;
  int starts_ = 0;
  SoundBuffer buffer_;
  std::optional<SoundBuffer> clip_;  // mono, at the recording's rate once a recording began
  size_t clip_at_ = 0;
};

// SDL2's capture device, mono float samples, queued by SDL and drained in `update`.
class SdlMicrophone : public Microphone {
 public:
  SdlMicrophone() = default;
  ~SdlMicrophone() override;
  bool start(int seconds, int frequency, std::string* error = nullptr) override;
  void update(float dt) override;
  void stop() override;
  bool recording() const override { return device_ != 0; }
  bool full() const override { return full_; }
  const SoundBuffer& buffer() const override { return buffer_; }
  size_t captured() const override { return written_; }

 private:
  void drain();
  uint32_t device_ = 0;
  bool full_ = false;
  size_t written_ = 0;
  SoundBuffer buffer_;
};

// The 16-bit PCM WAV form of a buffer: a 44-byte RIFF header, then each sample × 32767
// truncated toward zero (samples are clamped to -1..1 first, so loud input cannot wrap).
std::vector<uint8_t> wav_bytes(const SoundBuffer& buffer);
// Writes `buffer` to `folder`/`name`, adding ".wav" unless the name ends in it (any letter
// case) and creating the folder when missing. Returns the path written, empty on failure.
std::string save_wav(const Files& files, const std::string& folder, const std::string& name,
                     const SoundBuffer& buffer, std::string* error = nullptr);

// A WAV file of any rate, PCM or float, mono or stereo; nothing (with a reason) when it is none.
std::optional<SoundBuffer> read_wav(const std::string& path, std::string* error = nullptr);
// `buffer` as mono at `frequency` Hz (channels averaged).
SoundBuffer to_mono(const SoundBuffer& buffer, int frequency);

}  // namespace quillo
