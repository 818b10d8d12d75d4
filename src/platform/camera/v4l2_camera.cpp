/*
 * Lists the V4L2 capture nodes under /dev and delivers their live pictures as RGBA with the bottom
 * row first. Opening a device only builds a feed; start() settles the format and launches a worker
 * thread. The worker reads and converts frames and leaves the newest one in a slot guarded by a
 * mutex, and update() on the main thread moves it from there into what frame() returns.
 */
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/camera/captured_feed.h"

namespace quillo {

namespace {

bool can_capture(const std::string& dev) {
  const int fd = ::open(dev.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  v4l2_capability cap{};
  // The general capabilities word covers the whole device, while device_caps, when announced,
  // describes just this node. Testing the node's own word keeps out metadata nodes that belong to
  // a camera but deliver no pictures.
  const bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 &&
                  ((cap.capabilities & V4L2_CAP_DEVICE_CAPS ? cap.device_caps : cap.capabilities) &
                   V4L2_CAP_VIDEO_CAPTURE);
  ::close(fd);
  return ok;
}

class V4l2Feed : public CapturedFeed {
 public:
  V4l2Feed(std::string dev, int w, int h) : dev_(std::move(dev)), want_w_(w), want_h_(h) {}
  ~V4l2Feed() override { stop(); }

  bool start() override {
    if (running_) return true;
    fd_ = v4l2_open(dev_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) return fail("cannot open " + dev_ + ": " + std::strerror(errno));
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // At least 1, since a negative size would wrap to a huge unsigned one.
    fmt.fmt.pix.width = static_cast<unsigned>(std::max(1, want_w_));
    fmt.fmt.pix.height = static_cast<unsigned>(std::max(1, want_h_));
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;  // libv4l2 converts whatever the camera gives
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    // The driver may change the request and still report success, so the format is checked again
    // and the size is taken from its answer.
    if (v4l2_ioctl(fd_, VIDIOC_S_FMT, &fmt) < 0 || fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24) {
      v4l2_close(fd_);
      fd_ = -1;
      return fail(dev_ + ": no RGB pictures from this camera");
    }
    cap_w_ = static_cast<int>(fmt.fmt.pix.width);
    cap_h_ = static_cast<int>(fmt.fmt.pix.height);
    // Rows may be padded; a width of 640 gives at least 1920 bytes.
    stride_ = static_cast<int>(std::max(fmt.fmt.pix.bytesperline, fmt.fmt.pix.width * 3));
    stop_ = false;
    running_ = true;
    // Started last: the worker reads the descriptor, size and stride without the lock, so they
    // must not change until it is joined.
    thread_ = std::thread([this] { capture(); });
    return true;
  }

  void stop() override {
    // The order matters: flag, join, then close, so the worker never reads a closed descriptor.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) v4l2_close(fd_);
    fd_ = -1;
    running_ = false;
  }

  bool running() const override { return running_; }

  void update(double) override {
    std::lock_guard lk(m_);
    // The move empties the slot, so the version rises only for a new picture.
    if (latest_) show(std::move(latest_));
  }

 private:
  void capture() {
    std::vector<uint8_t> buf(static_cast<size_t>(stride_) * cap_h_);
    while (!stop_) {
      fd_set fds;
      FD_ZERO(&fds);
      FD_SET(fd_, &fds);
      // The timeout bounds how long stop() waits for an idle camera. select() alters its
      // arguments, so both are rebuilt on each pass.
      timeval tv{0, 200000};
      if (::select(fd_ + 1, &fds, nullptr, nullptr, &tv) <= 0) continue;
      const ssize_t got = v4l2_read(fd_, buf.data(), buf.size());
      // Signed comparison, so a failed read (-1) is skipped like a short one.
      if (got < static_cast<ssize_t>(static_cast<size_t>(cap_w_) * 3 * cap_h_)) continue;
      auto pic = std::make_shared<Picture>();
      pic->width = cap_w_;
      pic->height = cap_h_;
      pic->rgba.resize(static_cast<size_t>(cap_w_) * cap_h_ * 4);
      for (int y = 0; y < cap_h_; ++y) {
        // Camera rows come top first; ours keep the bottom row first.
        const uint8_t* src = buf.data() + static_cast<size_t>(y) * stride_;
        uint8_t* dst = pic->rgba.data() + static_cast<size_t>(cap_h_ - 1 - y) * cap_w_ * 4;
        for (int x = 0; x < cap_w_; ++x) {
          dst[x * 4] = src[x * 3];
          dst[x * 4 + 1] = src[x * 3 + 1];
          dst[x * 4 + 2] = src[x * 3 + 2];
          dst[x * 4 + 3] = 255;
        }
      }
      std::lock_guard lk(m_);
      // Replaces a picture not yet taken; a slow main thread skips frames rather than lagging
      // behind.
      latest_ = std::move(pic);
    }
  }

  std::string dev_;
  int want_w_, want_h_;
  int fd_ = -1;
  int cap_w_ = 0, cap_h_ = 0, stride_ = 0;
  std::atomic<bool> stop_{false};
  bool running_ = false;
  std::thread thread_;
  std::mutex m_;
  std::shared_ptr<Picture> latest_;
};

class V4l2Camera : public Camera {
 public:
  std::vector<CameraInfo> devices() override {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/dev", ec), end; !ec && it != end; it.increment(ec)) {
      const std::string n = it->path().filename().string();
      if (n.rfind("video", 0) == 0) names.push_back(it->path().string());
    }
    std::sort(names.begin(), names.end());
    std::vector<CameraInfo> out;
    for (const auto& n : names)
      if (can_capture(n)) out.push_back({n, out.empty()});
    return out;
  }
  std::unique_ptr<CameraFeed> open(const CameraInfo& d, int w, int h) override {
    return std::make_unique<V4l2Feed>(d.name, w, h);
  }
};

}  // namespace

std::unique_ptr<Camera> make_v4l2_camera() { return std::make_unique<V4l2Camera>(); }

}  // namespace quillo
