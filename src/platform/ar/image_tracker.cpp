/*
 * Describes a flat picture by ORB features once, then looks for them in camera pictures. track()
 * shrinks the picture, matches its features to the target's, fits a homography with RANSAC and, if
 * the outline is plausible, solves the pose from the inliers; a step that fails returns with
 * `found` still false. submit(), poll() and wait_processed() exchange data with the work() thread
 * through fields guarded by m_, and cv_ signals both ways. The model is filled before that thread
 * starts and only read afterwards, so track() takes no lock.
 */
#include "platform/ar/image_tracker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace quillo {

namespace {

constexpr int kFrameSide = 640;       // pictures are searched with their longer side at about this
constexpr int kTargetSide = 640;      // the target is described at about this size
// One floor for the frame's descriptors, the surviving matches and the RANSAC inliers; ready()
// asks for four times as many target features.
constexpr int kMinInliers = 15;
// A match counts only if its distance is at most this share of the runner-up's: 30 against 50
// passes, 40 against 50 does not (limit 37.5).
constexpr float kRatio = 0.75f;

// Grey picture with the top row first, as OpenCV expects.
cv::Mat grey_top_first(const Picture& p) {
  // This Mat borrows the picture's pixels without copying; the const_cast holds because cvtColor
  // only reads them.
  cv::Mat rgba(p.height, p.width, CV_8UC4, const_cast<uint8_t*>(p.rgba.data()));
  cv::Mat grey;
  cv::cvtColor(rgba, grey, cv::COLOR_RGBA2GRAY);
  cv::flip(grey, grey, 0);
  return grey;
}

// A flat rectangle seen by a camera stays a convex quad, so a hull with fewer than four corners
// means a folded, false fit. The area floor is 0.5% of the frame: 4608 pixels for 1280x720.
bool convex_and_large(const std::vector<cv::Point2f>& quad, const cv::Size& frame) {
  std::vector<cv::Point2f> hull;
  cv::convexHull(quad, hull);
  if (hull.size() != 4) return false;
  const double area = cv::contourArea(quad);
  return area > 0.005 * frame.area();
}

}  // namespace

struct ImageTracker::Model {
  cv::Ptr<cv::ORB> orb;
  cv::BFMatcher matcher{cv::NORM_HAMMING};
  std::vector<cv::KeyPoint> keys;
  cv::Mat descriptors;
  cv::Size size;      // the target as described, in pixels
  double scale = 1;   // described pixels per original pixel
};

ImageTracker::ImageTracker(const Picture& target, double width_units)
    : model_(std::make_unique<Model>()), width_units_(width_units), height_units_(0) {
  // An unusable target leaves the model without features and starts no worker, so ready() stays
  // false.
  if (target.empty() || !target.valid()) return;
  height_units_ = width_units * target.height / target.width;
  cv::Mat grey = grey_top_first(target);
  // A 1600x1200 target gives s = 0.4 and is described at 640x480; a smaller one is never enlarged.
  const double s = static_cast<double>(kTargetSide) / std::max(grey.cols, grey.rows);
  if (s < 1) cv::resize(grey, grey, cv::Size(), s, s, cv::INTER_AREA);
  model_->scale = std::min(1.0, s);
  model_->size = grey.size();
  model_->orb = cv::ORB::create(1500, 1.2f, 8, 15, 0, 2, cv::ORB::HARRIS_SCORE, 31, 12);
  model_->orb->detectAndCompute(grey, cv::noArray(), model_->keys, model_->descriptors);
  // Started last, because the worker reads the model without a lock.
  worker_ = std::thread([this] { work(); });
}

ImageTracker::~ImageTracker() {
  {
    // Set under the lock so the worker can't miss it between testing its condition and going to
    // sleep. A search already running finishes before join() returns.
    std::lock_guard lk(m_);
    stop_ = true;
  }
  cv_.notify_all();
  if (worker_.joinable()) worker_.join();
}

bool ImageTracker::ready() const { return static_cast<int>(model_->keys.size()) >= 4 * kMinInliers; }

TargetPose ImageTracker::track(const Picture& frame, const CameraIntrinsics& k, uint64_t frame_id) const {
  TargetPose out;
  out.frame_id = frame_id;
  if (!ready() || frame.empty() || !frame.valid()) return out;
  cv::Mat grey = grey_top_first(frame);
  double s = 1;
  // By the longer side, so the picture is found as far away whichever way the phone is held.
  if (std::max(grey.cols, grey.rows) > kFrameSide) {
    s = static_cast<double>(kFrameSide) / std::max(grey.cols, grey.rows);
    cv::resize(grey, grey, cv::Size(), s, s, cv::INTER_AREA);
  }
  // Each call has its own detector, so the worker and a caller never share one.
  auto orb = cv::ORB::create(1000, 1.2f, 6, 15, 0, 2, cv::ORB::HARRIS_SCORE, 31, 15);
  std::vector<cv::KeyPoint> keys;
  cv::Mat desc;
  orb->detectAndCompute(grey, cv::noArray(), keys, desc);
  if (desc.rows < kMinInliers) return out;

  std::vector<std::vector<cv::DMatch>> knn;
  cv::BFMatcher matcher(cv::NORM_HAMMING);
  matcher.knnMatch(desc, model_->descriptors, knn, 2);
  std::vector<cv::Point2f> from, to;  // target pixels → frame pixels (full size)
  for (const auto& m : knn) {
    if (m.size() < 2 || m[0].distance > kRatio * m[1].distance) continue;
    from.push_back(model_->keys[static_cast<size_t>(m[0].trainIdx)].pt);
    // Back to full-size pixels: with s = 0.5, a point found at (100, 50) becomes (200, 100).
    to.push_back(keys[static_cast<size_t>(m[0].queryIdx)].pt * static_cast<float>(1 / s));
  }
  if (static_cast<int>(from.size()) < kMinInliers) return out;
  std::vector<unsigned char> mask;
  // The tolerance is 4 pixels in the shrunk picture, so it is divided by s to suit full-size
  // points: 8 pixels at s = 0.5.
  cv::Mat h = cv::findHomography(from, to, cv::RANSAC, 4.0 / s, mask, 2000, 0.995);
  if (h.empty()) return out;
  const int inliers = cv::countNonZero(mask);
  if (inliers < kMinInliers) return out;

  const float tw = static_cast<float>(model_->size.width), th = static_cast<float>(model_->size.height);
  std::vector<cv::Point2f> corners{{0, 0}, {tw, 0}, {tw, th}, {0, th}}, seen;
  cv::perspectiveTransform(corners, seen, h);
  if (!convex_and_large(seen, cv::Size(frame.width, frame.height))) return out;

  // Pose from the inlier points on the target's plane, in target width units.
  std::vector<cv::Point3f> object;
  std::vector<cv::Point2f> image;
  // Puts the origin at the target's centre: described at 640x480 and 2 units wide, its top left
  // corner is (-1, -0.75, 0).
  const double units_per_px = width_units_ / tw;
  for (size_t i = 0; i < from.size(); ++i) {
    if (!mask[i]) continue;
    object.emplace_back(static_cast<float>((from[i].x - tw / 2) * units_per_px),
                        static_cast<float>((from[i].y - th / 2) * units_per_px), 0.f);
    image.push_back(to[i]);
  }
  const cv::Matx33d km(k.fx, 0, k.cx, 0, k.fy, k.cy, 0, 0, 1);
  cv::Vec3d rvec, tvec;
  // IPPE requires coplanar points, which z = 0 ensures; its pose is the starting point for the
  // refinement below.
  if (!cv::solvePnP(object, image, km, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE)) return out;
  cv::solvePnPRefineLM(object, image, km, cv::noArray(), rvec, tvec);

  out.found = true;
  out.inliers = inliers;
  for (int c = 0; c < 4; ++c) out.corners[static_cast<size_t>(c)] = {seen[static_cast<size_t>(c)].x, seen[static_cast<size_t>(c)].y};
  for (int a = 0; a < 3; ++a) {
    out.rotation[static_cast<size_t>(a)] = rvec[a];
    out.translation[static_cast<size_t>(a)] = tvec[a];
  }
  return out;
}

void ImageTracker::submit(std::shared_ptr<const Picture> frame, uint64_t frame_id, const CameraIntrinsics& k) {
  {
    std::lock_guard lk(m_);
    pending_ = std::move(frame);
    pending_id_ = frame_id;
    pending_k_ = k;
  }
  cv_.notify_all();
}

std::optional<TargetPose> ImageTracker::poll() {
  std::lock_guard lk(m_);
  auto r = std::move(result_);
  // Moving from an optional leaves it engaged, so without the reset the next poll would return a
  // result again.
  result_.reset();
  return r;
}

bool ImageTracker::wait_processed(uint64_t frame_id, double seconds) {
  std::unique_lock lk(m_);
  // Expects ids that grow. any_processed_ keeps id 0 from looking done at the start, and a picture
  // still pending holds the wait; false means time ran out.
  return cv_.wait_for(lk, std::chrono::duration<double>(seconds),
                      [&] { return any_processed_ && processed_id_ >= frame_id && !pending_; });
}

void ImageTracker::work() {
#if defined(__linux__)
  // Matching takes what the cores have left: the main thread's frames come first.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
  for (;;) {
    std::shared_ptr<const Picture> frame;
    uint64_t id;
    CameraIntrinsics k;
    {
      std::unique_lock lk(m_);
      cv_.wait(lk, [&] { return stop_ || pending_; });
      if (stop_) return;
      frame = std::move(pending_);
      pending_.reset();
      id = pending_id_;
      k = pending_k_;
    }
    // Runs without the lock, so submit() and poll() don't wait for a search to end.
    TargetPose pose = track(*frame, k, id);
    {
      std::lock_guard lk(m_);
      // Replaces a result that nobody has polled yet.
      result_ = pose;
      processed_id_ = id;
      any_processed_ = true;
    }
    cv_.notify_all();
  }
}

std::unique_ptr<TargetTracker> ImageTracking::make(const Picture& target, double width_units) {
  return std::make_unique<ImageTracker>(target, width_units);
}

}  // namespace quillo
