#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/camera/captured_feed.h"
#include "platform/video/ffmpeg_video.h"

namespace quillo {

namespace {

namespace fs = std::filesystem;

bool is_picture(const fs::path& p) {
  std::string e = p.extension().string();
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return e == ".png" || e == ".jpg" || e == ".jpeg";
}

// Still pictures, one a frame. A worker decodes the next one while the current one shows; a
// picture that cannot be read is passed over, and a folder in which none can ends the feed.
class FolderFeed : public CapturedFeed {
 public:
  FolderFeed(std::vector<fs::path> files, bool deterministic) : files_(std::move(files)), det_(deterministic) {}
  ~FolderFeed() override { stop(); }

  bool start() override {
    if (running_) return true;
    if (files_.empty()) return fail("no pictures in the folder");
    stop_ = false;
    running_ = true;
    worker_ = std::thread([this] { work(); });
    return true;
  }
  void stop() override {
    {
      std::lock_guard lk(m_);
      stop_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
    running_ = false;
  }
  bool running() const override { return running_; }

  void update(double) override {
    if (!running_) return;
    std::unique_lock lk(m_);
    if (det_) cv_.wait_for(lk, std::chrono::seconds(5), [&] { return next_ || stop_ || ended_; });
    if (next_) {
      show(std::move(next_));
      cv_.notify_all();
    } else if (ended_) {
      lk.unlock();
      stop();
      fail(why_ended_);
    }
  }

 private:
  void work() {
    size_t k = 0, unreadable = 0;
    for (;;) {
      std::string why;
      auto pic = load_picture_file(files_[k % files_.size()], &why);
      ++k;
      unreadable = pic ? 0 : unreadable + 1;
      std::unique_lock lk(m_);
      if (unreadable >= files_.size()) {
        ended_ = true;
        why_ended_ = "none of the " + std::to_string(files_.size()) + " pictures in the folder can be read (" + why + ")";
        lk.unlock();
        cv_.notify_all();
        return;
      }
      if (!pic) continue;
      cv_.wait(lk, [&] { return stop_ || !next_; });
      if (stop_) return;
      if (pic) next_ = std::make_shared<Picture>(std::move(*pic));
      lk.unlock();
      cv_.notify_all();
    }
  }

  std::vector<fs::path> files_;
  bool det_;
  bool running_ = false;
  std::thread worker_;
  std::mutex m_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool ended_ = false;  // the worker found nothing it could show
  std::string why_ended_;
  std::shared_ptr<const Picture> next_;
};

// A video file, looped, its frames following the frame time. A file that cannot be played ends
// the feed, when the player finds out (at start in headless runs, a few frames later otherwise).
class VideoFeed : public CameraFeed {
 public:
  VideoFeed(const fs::path& file, bool deterministic) : file_(file) {
    FfmpegVideoOptions o;
    o.folders = {file.parent_path().string()};
    o.extensions = {file.extension().string()};
    o.deterministic = deterministic;
    o.audio_device = false;
    video_ = make_ffmpeg_video(o);
  }
  bool start() override {
    if (player_) return true;
    player_ = video_->make_player();
    player_->set_looping(true);
    player_->prepare(file_.stem().string());
    player_->play();
    player_->update(0);  // headless: waits until the file is open or known to be unplayable
    return !ended();
  }
  void stop() override { player_.reset(); }
  bool running() const override { return player_ != nullptr; }
  const std::string& error() const override { return player_ && player_->failed() ? player_->error() : error_; }
  void update(double dt) override {
    if (!player_) return;
    const bool was = player_->prepared();
    player_->update(dt);
    if (ended()) return;
    if (!was && player_->prepared()) player_->play();
  }
  std::shared_ptr<const Picture> frame() const override { return player_ ? player_->frame() : nullptr; }
  uint64_t frame_version() const override { return player_ ? player_->frame_version() : 0; }

 private:
  // A player that failed is let go: the feed is no longer running and error() says why.
  bool ended() {
    if (!player_->failed()) return false;
    error_ = player_->error().empty() ? "the video cannot be played" : player_->error();
    player_.reset();
    return true;
  }

  fs::path file_;
  std::unique_ptr<Video> video_;
  std::unique_ptr<VideoPlayer> player_;
  std::string error_;
};

class FileCamera : public Camera {
 public:
  FileCamera(std::string path, bool det) : path_(std::move(path)), det_(det) {}
  std::vector<CameraInfo> devices() override {
    std::error_code ec;
    if (path_.empty() || !fs::exists(path_, ec)) return {};
    return {{path_, true}};
  }
  std::unique_ptr<CameraFeed> open(const CameraInfo& d, int, int) override {
    std::error_code ec;
    if (fs::is_directory(d.name, ec)) {
      std::vector<fs::path> files;
      for (fs::directory_iterator it(d.name, ec), end; !ec && it != end; it.increment(ec))
        if (is_picture(it->path())) files.push_back(it->path());
      std::sort(files.begin(), files.end());
      return std::make_unique<FolderFeed>(std::move(files), det_);
    }
    return std::make_unique<VideoFeed>(d.name, det_);
  }

 private:
  std::string path_;
  bool det_;
};

}  // namespace

std::unique_ptr<Camera> make_file_camera(const std::string& path, bool deterministic) {
  return std::make_unique<FileCamera>(path, deterministic);
}

}  // namespace quillo
