/*
 * Keeps the current frame of a changing picture and passes buffers between a producer thread and
 * the main thread. post() parks a frame under the mutex and take_posted() swaps it in. The old
 * pixels then become the spare that recycle() hands back for the next frame.
 */
#include "platform/picture/live_picture.h"

#include <cstring>

#include "platform/picture/picture.h"

namespace quillo {

LivePicture::LivePicture(int width, int height) {
  if (!picture_size_allowed(width, height)) return;
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
}

bool LivePicture::write(std::span<const uint8_t> rgba) {
  if (empty() || rgba.size() != pixels_.size()) return false;
  std::memcpy(pixels_.data(), rgba.data(), rgba.size());
  ++version_;
  return true;
}

void LivePicture::edit(const std::function<void(std::span<uint8_t>)>& fill) {
  if (empty() || !fill) return;
  fill(pixels_);
  ++version_;
}

bool LivePicture::post(std::vector<uint8_t>&& rgba) {
  if (empty() || rgba.size() != pixels_.size()) return false;
  std::lock_guard lock(mutex_);
  // A frame nobody took becomes the spare. If there is a spare already, the old buffer goes back
  // to the caller, cleared.
  if (has_posted_ && spare_.empty()) spare_.swap(posted_);
  posted_.swap(rgba);
  has_posted_ = true;
  rgba.clear();
  return true;
}

std::vector<uint8_t> LivePicture::recycle() {
  std::lock_guard lock(mutex_);
  std::vector<uint8_t> out;
  out.swap(spare_);
  if (out.size() != pixels_.size()) {
    out.assign(pixels_.size(), 0);
    ++buffers_made_;
  }
  return out;
}

bool LivePicture::take_posted() {
  std::lock_guard lock(mutex_);
  if (!has_posted_) return false;
  // The old pixels become the spare buffer the producer fills next.
  pixels_.swap(posted_);
  spare_.swap(posted_);
  posted_.clear();
  has_posted_ = false;
  ++version_;
  return true;
}

}  // namespace quillo
