/*
 * Plays generated clips without decoding, so playback depends only on the dt values passed to
 * update. A player looks the clip up in its owner and copies it, counts down the updates until it
 * is ready, then moves its clock and paints a picture when the frame number changes. The owner is
 * held by reference and must outlive its players.
 */
#include "platform/video/fake_video.h"

#include <cmath>

namespace quillo {

class FakeVideoPlayer : public VideoPlayer {
 public:
  explicit FakeVideoPlayer(FakeVideo& owner) : owner_(owner) {}

  void prepare(const std::string& clip) override {
    // Recorded before the lookup, so names that fail are listed too.
    owner_.asked_.push_back(clip);
    clock_ = 0;
    playing_ = prepared_ = failed_ = false;
    frame_.reset();
    error_.clear();
    auto it = owner_.clips_.find(clip);
    if (it == owner_.clips_.end()) {
      failed_ = true;
      error_ = "no clip named \"" + clip + "\"";
      return;
    }
    clip_ = it->second;
    wait_ = clip_.prepare_updates;
    if (wait_ == 0) ready();
  }
  bool prepared() const override { return prepared_; }
  bool failed() const override { return failed_; }
  const std::string& error() const override { return error_; }
  void play() override {
    // Allowed before the clip is prepared; the clock moves only in updates that begin with it
    // prepared.
    if (!failed_) playing_ = true;
  }
  void pause() override { playing_ = false; }
  bool playing() const override { return playing_; }
  void set_looping(bool on) override { looping_ = on; }
  void set_audio_output(AudioOutput*) override {}
  double time() const override {
    if (clip_.length <= 0) return 0;
    return looping_ ? std::fmod(clock_, clip_.length) : std::min(clock_, clip_.length);
  }
  double length() const override { return prepared_ ? clip_.length : 0; }

  void update(double dt) override {
    if (failed_) return;
    if (!prepared_) {
      // A negative count fails the first test, so the clip stays unprepared without failing.
      if (wait_ > 0 && --wait_ == 0) ready();
      return;
    }
    if (playing_) {
      clock_ += dt;
      if (!looping_ && clock_ >= clip_.length) {
        clock_ = clip_.length;
        playing_ = false;
      }
    }
    // At 10 fps, 0.25 s gives 2.5 and so frame 2; later updates below 0.3 s keep that picture and
    // version.
    const long n = static_cast<long>(std::floor(time() * clip_.fps));
    if (n != shown_) paint(n);
  }

  std::shared_ptr<const Picture> frame() const override { return frame_; }
  uint64_t frame_version() const override { return version_; }

 private:
  void ready() {
    prepared_ = true;
    paint(0);
  }
  // Frame n is one flat colour that changes from frame to frame.
  void paint(long n) {
    shown_ = n;
    // A new picture each time leaves frames already handed out unchanged.
    auto p = std::make_shared<Picture>();
    p->width = clip_.width;
    p->height = clip_.height;
    p->rgba.resize(static_cast<size_t>(p->width) * p->height * 4);
    for (size_t k = 0; k < p->rgba.size(); k += 4) {
      // The casts wrap modulo 256: frame 7 gives red 259, stored as 3, and green 77.
      p->rgba[k] = static_cast<uint8_t>(n * 37);
      p->rgba[k + 1] = static_cast<uint8_t>(n * 11);
      p->rgba[k + 2] = static_cast<uint8_t>(200);
      p->rgba[k + 3] = 255;
    }
    frame_ = std::move(p);
    ++version_;
  }

  FakeVideo& owner_;
  FakeClip clip_;
  int wait_ = 0;
  double clock_ = 0;
  bool playing_ = false, prepared_ = false, failed_ = false, looping_ = false;
  std::string error_;
  std::shared_ptr<const Picture> frame_;
  uint64_t version_ = 0;
  long shown_ = -1;
};

std::unique_ptr<VideoPlayer> FakeVideo::make_player() { return std::make_unique<FakeVideoPlayer>(*this); }

}  // namespace quillo
