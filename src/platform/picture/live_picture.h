#pragma once
// A picture that changes while it is shown (a video, the camera preview). One pixel buffer,
// 8-bit RGBA with the first row at the bottom like Picture, and a version that moves with every
// new frame. The renderer keeps one streaming texture per live picture and uploads the buffer
// into it when the version moved, so a frame costs one upload and nothing else grows.
//
// Producers on the main thread write straight into the buffer (`write`, `edit`). Producers on
// other threads hand frames over with `post`; the newest posted frame becomes the picture's
// pixels on the main thread, when the renderer next looks (`take_posted`).

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

namespace quillo {

class LivePicture {
 public:
  // A width or height outside 1..kMaxPictureSide, or over the pixel limit, makes an empty
  // picture (nothing is drawn, every write is refused).
  LivePicture(int width, int height);
  LivePicture(const LivePicture&) = delete;
  LivePicture& operator=(const LivePicture&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return pixels_.empty(); }
  size_t byte_size() const { return pixels_.size(); }
  // Moves with every accepted frame; 0 until the first one.
  uint64_t version() const { return version_; }
  // Every pixel is opaque (video, camera): drawn without blending, which is much cheaper.
  bool opaque = true;

  // Main thread. Copies a whole frame (width * height * 4 bytes); false, changing nothing, when
  // the size does not match.
  bool write(std::span<const uint8_t> rgba);
  // Main thread. Lets the producer fill the buffer in place (a decoder writing its output).
  void edit(const std::function<void(std::span<uint8_t>)>& fill);
  std::span<const uint8_t> pixels() const { return pixels_; }

  // Any thread. Hands over a frame; an older frame not yet taken is replaced (and returned to
  // the producer through `recycle` to be filled again, so no buffer is allocated per frame).
  bool post(std::vector<uint8_t>&& rgba);
  // Any thread: a spare buffer of the right size for the next `post`, when one is free.
  std::vector<uint8_t> recycle();
  // Buffers `recycle` had to allocate, none being free: a producer handing frames round adds none.
  uint64_t buffers_made() const { return buffers_made_; }
  // Main thread (the renderer calls it): makes the newest posted frame current. True when one was.
  bool take_posted();

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
  uint64_t version_ = 0;
  std::mutex mutex_;
  std::vector<uint8_t> posted_, spare_;
  bool has_posted_ = false;
  std::atomic<uint64_t> buffers_made_{0};
};

}  // namespace quillo
