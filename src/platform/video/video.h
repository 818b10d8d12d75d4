#pragma once
// Packaged video clips with their sound. A player is driven from the main thread: update(dt)
// moves its clock by the engine's frame time, so headless runs are deterministic; decoding
// happens off the frame path where the real player runs.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/picture/picture.h"

namespace quillo {

class LivePicture;

// Where a player sends its sound. Paused until play() is called.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual bool playing() const = 0;
};

class VideoPlayer {
 public:
  virtual ~VideoPlayer() = default;

  // Starts preparing a packaged clip by name ("intro_2"); prepared() turns true when its first
  // frame is ready, failed() when it cannot be played (error() says why).
  virtual void prepare(const std::string& clip) = 0;
  virtual bool prepared() const = 0;
  virtual bool failed() const = 0;
  virtual const std::string& error() const = 0;

  virtual void play() = 0;
  virtual void pause() = 0;
  virtual bool playing() const = 0;
  virtual void set_looping(bool on) = 0;
  // Sound of audio track 0 goes to this output (or nowhere when null).
  virtual void set_audio_output(AudioOutput* out) = 0;

  // Playback time in seconds; a looped clip starts again at 0.
  virtual double time() const = 0;
  // The clip's length in seconds; 0 until prepared.
  virtual double length() const = 0;

  // Once per frame on the main thread.
  virtual void update(double dt) = 0;
  // The frame to show now, and a number that changes whenever the frame does.
  virtual std::shared_ptr<const Picture> frame() const = 0;
  virtual uint64_t frame_version() const = 0;
  // Puts the frame to show now into `live` (made anew when missing or of another size) when it
  // is newer than `shown`, a frame_version that is then moved on; true when it did. A player
  // that can hands its buffer over instead of copying it: frame() is null after that, until
  // the next frame.
  virtual bool show_in(std::shared_ptr<LivePicture>& live, uint64_t& shown);
  // Frame buffers the player allocated since its clip was prepared; a playing clip adds none.
  virtual uint64_t frame_buffers_made() const { return 0; }
  // How far the sound handed to the output is from the picture's clock, in seconds.
  virtual double audio_drift() const { return 0; }
};

class Video {
 public:
  virtual ~Video() = default;
  virtual std::unique_ptr<VideoPlayer> make_player() = 0;
  virtual std::unique_ptr<AudioOutput> make_audio_output() = 0;
};

}  // namespace quillo
