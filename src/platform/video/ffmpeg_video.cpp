#include "platform/video/ffmpeg_video.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/picture/live_picture.h"
#include "platform/video/ffmpeg_decoder.h"

namespace quillo {

namespace {

using ffmpeg::AudioChunk;
using ffmpeg::kAudioLead;
using ffmpeg::kAudioRate;
using ffmpeg::kDeterministicWait;
using ffmpeg::kSparePictures;
using ffmpeg::Shared;

class FfmpegPlayer : public VideoPlayer {
 public:
  explicit FfmpegPlayer(const FfmpegVideoOptions& o) : opt_(o) {}
  ~FfmpegPlayer() override { stop_thread(); }

  void prepare(const std::string& clip) override {
    stop_thread();
    s_ = std::make_shared<Shared>();
    s_->looping = looping_;
    clock_ = length_ = 0;
    playing_ = prepared_ = false;
    sound_pos_.reset();
    current_.reset();
    have_frame_ = false;
    ++version_;
    error_.clear();
    const std::string path = find(clip);
    if (path.empty()) {
      s_->failed = true;
      error_ = "no clip named \"" + clip + "\"";
      if (opt_.log) opt_.log("video: " + error_);
      return;
    }
    thread_ = std::thread([path, shared = s_] { ffmpeg::decode(path, shared); });
  }

  bool prepared() const override { return prepared_; }
  bool failed() const override {
    if (!s_) return false;
    std::lock_guard lk(s_->m);
    return s_->failed;
  }
  const std::string& error() const override { return error_; }

  void play() override {
    if (s_ && !failed()) playing_ = true;
  }
  void pause() override { playing_ = false; }
  bool playing() const override { return playing_; }
  void set_looping(bool on) override {
    looping_ = on;
    if (s_) {
      std::lock_guard lk(s_->m);
      s_->looping = on;
    }
  }
  void set_audio_output(AudioOutput* out) override { out_ = dynamic_cast<SdlAudioOutput*>(out); }

  double time() const override {
    if (length_ <= 0) return clock_;
    return looping_ ? std::fmod(clock_, length_) : std::min(clock_, length_);
  }
  double length() const override { return prepared_ ? length_ : 0; }

  void update(double dt) override {
    if (!s_) return;
    std::unique_lock lk(s_->m);
    // Headless: a clip is ready (or known to be broken) in the frame after it was asked for.
    if (opt_.deterministic && !prepared_)
      s_->cv.wait_for(lk, kDeterministicWait, [&] { return s_->opened || s_->failed; });
    if (s_->failed) {
      playing_ = false;
      if (error_.empty()) {
        error_ = s_->error;
        if (opt_.log) opt_.log("video: " + error_);
      }
    }
    if (!prepared_ && s_->opened && !s_->failed) {
      prepared_ = true;
      length_ = s_->length;
    }
    if (!prepared_) return;
    if (playing_ && dt > 0) {
      clock_ += dt;
      if (!looping_ && length_ > 0 && clock_ >= length_) {
        clock_ = length_;
        playing_ = false;
      }
    }
    // Headless: wait until the decoder has reached the clock, so every run shows the same frames.
    if (opt_.deterministic)
      s_->cv.wait_for(lk, kDeterministicWait, [&] {
        return s_->eof || s_->failed || s_->stop || s_->waiting_room ||
               (!s_->video.empty() && s_->video.back().t > clock_);
      });
    bool changed = false;
    if (!have_frame_ && !s_->video.empty()) {
      show_next();
      changed = true;
    }
    while (!s_->video.empty() && s_->video.front().t <= clock_ + 1e-6) {
      show_next();
      changed = true;
    }
    // Sound for the time that passed, a little ahead of the picture; dropped while paused.
    bool took_audio = false;
    while (!s_->audio.empty() && s_->audio.front().t <= clock_ + kAudioLead) {
      AudioChunk c = std::move(s_->audio.front());
      s_->audio.pop_front();
      took_audio = true;
      give_sound(c);
    }
    if (changed) ++version_;
    if (changed || took_audio) s_->cv.notify_all();
  }

  std::shared_ptr<const Picture> frame() const override { return current_; }
  uint64_t frame_version() const override { return version_; }
  double audio_drift() const override { return drift_; }

  // The frame's buffer goes to the live picture, and the live picture's spare comes back to be
  // decoded into: nothing is copied or allocated once both have buffers of the clip's size.
  bool show_in(std::shared_ptr<LivePicture>& live, uint64_t& shown) override {
    if (version_ == shown) return false;
    if (!current_ || current_.use_count() > 1) return VideoPlayer::show_in(live, shown);  // someone else holds it
    shown = version_;
    if (!current_->valid() || current_->empty()) return false;
    if (!live || live->width() != current_->width || live->height() != current_->height)
      live = std::make_shared<LivePicture>(current_->width, current_->height);
    if (!live->post(std::move(current_->rgba))) return false;
    current_->rgba = live->recycle();
    std::lock_guard lk(s_->m);
    let_go(std::move(current_));
    return true;
  }
  uint64_t frame_buffers_made() const override {
    if (!s_) return 0;
    std::lock_guard lk(s_->m);
    return s_->pictures_made;
  }

 private:
  // Under the shared lock: the next decoded frame becomes the one shown.
  void show_next() {
    let_go(std::move(current_));
    current_ = std::move(s_->video.front().picture);
    s_->video_bytes -= current_ ? current_->rgba.size() : 0;
    s_->video.pop_front();
    s_->waiting_room = false;
    have_frame_ = true;
  }

  // A frame no one else holds goes back to the decoder to be filled again. The caller holds
  // the shared lock.
  void let_go(std::shared_ptr<Picture> pic) {
    if (pic && pic.use_count() == 1 && s_->spare.size() < kSparePictures) s_->spare.push_back(std::move(pic));
  }

  // Keeps the sound on the picture's timeline: a gap (a loop's seam, a lost packet) becomes
  // silence, an overlap is cut, so the drift never adds up over a long run.
  void give_sound(AudioChunk& c) {
    if (!out_ || !playing_ || !out_->playing()) {
      sound_pos_.reset();
      return;
    }
    const size_t frames = c.samples.size() / 2;
    if (!sound_pos_) sound_pos_ = c.t;
    const double gap = c.t - *sound_pos_;
    size_t skip = 0;
    if (gap > 0.5 || gap < -0.5) {
      sound_pos_ = c.t;  // too far off to mend: start again from here
    } else if (gap > 1.0 / kAudioRate) {
      const std::vector<int16_t> silence(static_cast<size_t>(gap * kAudioRate) * 2, 0);
      out_->push(silence.data(), silence.size() / 2, kAudioRate);
      *sound_pos_ += static_cast<double>(silence.size() / 2) / kAudioRate;
    } else if (gap < -1.0 / kAudioRate) {
      skip = std::min(frames, static_cast<size_t>(-gap * kAudioRate));
      *sound_pos_ += static_cast<double>(skip) / kAudioRate;
    }
    out_->push(c.samples.data() + skip * 2, frames - skip, kAudioRate);
    *sound_pos_ += static_cast<double>(frames - skip) / kAudioRate;
    drift_ = *sound_pos_ - (c.t + static_cast<double>(frames) / kAudioRate);
  }

  std::string find(const std::string& clip) const {
    if (clip.empty() || clip.find("..") != std::string::npos || clip.front() == '/') return {};
    for (const auto& folder : opt_.folders)
      for (const auto& ext : opt_.extensions) {
        const std::string p = folder + "/" + clip + ext;
        if (SDL_RWops* rw = SDL_RWFromFile(p.c_str(), "rb")) {
          SDL_RWclose(rw);
          return p;
        }
      }
    return {};
  }

  void stop_thread() {
    if (s_) {
      std::lock_guard lk(s_->m);
      s_->stop = true;
      s_->cv.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

  FfmpegVideoOptions opt_;
  std::shared_ptr<Shared> s_;
  std::thread thread_;
  SdlAudioOutput* out_ = nullptr;
  std::shared_ptr<Picture> current_;
  bool have_frame_ = false;  // one was shown since the clip was prepared
  uint64_t version_ = 0;
  std::string error_;
  double clock_ = 0;
  double length_ = 0;
  std::optional<double> sound_pos_;  // the clock time the output's next sample belongs to
  double drift_ = 0;
  bool playing_ = false;
  bool prepared_ = false;
  bool looping_ = false;
};

class FfmpegVideo : public Video {
 public:
  explicit FfmpegVideo(FfmpegVideoOptions o) : opt_(std::move(o)) {}
  std::unique_ptr<VideoPlayer> make_player() override { return std::make_unique<FfmpegPlayer>(opt_); }
  std::unique_ptr<AudioOutput> make_audio_output() override {
    return std::make_unique<SdlAudioOutput>(opt_.audio_device, opt_.log);
  }

 private:
  FfmpegVideoOptions opt_;
};

}  // namespace

std::unique_ptr<Video> make_ffmpeg_video(FfmpegVideoOptions options) {
  av_log_set_level(AV_LOG_ERROR);
  return std::make_unique<FfmpegVideo>(std::move(options));
}

}  // namespace quillo
