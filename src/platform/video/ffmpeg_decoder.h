#pragma once
// The decoder thread of a clip and what it shares with the player on the main thread: frames
// and sound decoded a little ahead, under one lock (ffmpeg_video.cpp plays them).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/picture/picture.h"

namespace quillo::ffmpeg {

constexpr int kAudioRate = 48000;
constexpr size_t kVideoQueue = 6;    // frames decoded ahead
// Memory the frames decoded ahead may take together; one frame always fits, however big.
constexpr size_t kVideoQueueBytes = 64u << 20;
constexpr double kAudioAhead = 2.0;  // seconds of sound decoded ahead at most
constexpr double kAudioLead = 0.1;   // sound handed to the output this far ahead of the picture
constexpr auto kDeterministicWait = std::chrono::seconds(5);

struct VideoFrame {
  double t;  // seconds on the player's running clock (each loop adds the clip's length)
  std::shared_ptr<Picture> picture;
};

// Frames let go, kept to be decoded into again: room for all a full queue hands back, so none
// is freed only to be made again (at most a queue, the one shown and the live picture's few are
// ever in use).
constexpr size_t kSparePictures = 10;

struct AudioChunk {
  double t;
  std::vector<int16_t> samples;  // interleaved stereo
};

// What the decoder thread shares with the main thread, under one lock.
struct Shared {
  std::mutex m;
  std::condition_variable cv;
  std::deque<VideoFrame> video;
  size_t video_bytes = 0;     // what the queued frames' pixels take
  bool waiting_room = false;  // the decoder waits for the main thread to take a frame
  std::deque<AudioChunk> audio;
  double audio_end = 0;  // end time of the last chunk queued
  bool opened = false;
  bool failed = false;
  bool eof = false;
  bool stop = false;
  bool looping = false;
  double length = 0;
  std::string error;
  std::vector<std::shared_ptr<Picture>> spare;  // pictures no one shows any more
  uint64_t pictures_made = 0;
};

// Opens the clip at `path` and decodes it into `s` until told to stop, or it fails (then
// `s.failed` and `s.error` say why). Runs on the decoder thread.
void decode(const std::string& path, std::shared_ptr<Shared> s);

}  // namespace quillo::ffmpeg
