/*
 * Copies a player's newest frame into a reusable picture, at most once per version, since `shown`
 * moves on even when that frame turns out missing or empty.
 */
#include "platform/video/video.h"

#include "platform/picture/live_picture.h"

namespace quillo {

bool VideoPlayer::show_in(std::shared_ptr<LivePicture>& live, uint64_t& shown) {
  if (frame_version() == shown) return false;
  shown = frame_version();
  const std::shared_ptr<const Picture> f = frame();
  if (!f || !f->valid() || f->empty()) return false;
  if (!live || live->width() != f->width || live->height() != f->height) live = std::make_shared<LivePicture>(f->width, f->height);
  return live->write(f->rgba);
}

}  // namespace quillo
