#pragma once
// Test pictures for the image target: a busy, printed-looking target, and camera views of it
// rendered from known poses.

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/ar/image_tracker.h"
#include "platform/ar/target_art.h"
#include "platform/picture/picture.h"

namespace quillo::testing {

inline Picture picture_from_bgr(const cv::Mat& bgr) {
  Picture p;
  p.width = bgr.cols;
  p.height = bgr.rows;
  p.rgba.resize(static_cast<size_t>(p.width) * p.height * 4);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const cv::Vec3b c = bgr.at<cv::Vec3b>(p.height - 1 - y, x);
      uint8_t* d = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
      d[0] = c[2], d[1] = c[1], d[2] = c[0], d[3] = 255;
    }
  return p;
}

inline cv::Mat bgr_from_picture(const Picture& p) {
  cv::Mat bgr(p.height, p.width, CV_8UC3);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* s = &p.rgba[(static_cast<size_t>(p.height - 1 - y) * p.width + x) * 4];
      bgr.at<cv::Vec3b>(y, x) = {s[2], s[1], s[0]};
    }
  return bgr;
}

// The printed page the app ships, at any size and seed.
inline Picture busy_picture(int width, int height, uint64_t seed) { return make_target_picture(width, height, seed); }

struct KnownPose {
  cv::Vec3d rotation;     // Rodrigues, camera frame
  cv::Vec3d translation;  // target width units
};

// The camera's view of the target (width `units` wide) at a pose, over a grey, noisy table.
inline Picture render_view(const Picture& target, double units, const CameraIntrinsics& k, const KnownPose& pose,
                           int width, int height, uint64_t seed = 7) {
  cv::Mat t = bgr_from_picture(target);
  if (t.empty()) t = cv::Mat(1, 1, CV_8UC3, cv::Scalar(0, 0, 0));
  const double upp = units / t.cols;
  cv::Matx33d r;
  cv::Rodrigues(pose.rotation, r);
  const cv::Matx33d km(k.fx, 0, k.cx, 0, k.fy, k.cy, 0, 0, 1);
  const cv::Matx33d rt(r(0, 0), r(0, 1), pose.translation[0], r(1, 0), r(1, 1), pose.translation[1], r(2, 0), r(2, 1),
                       pose.translation[2]);
  const cv::Matx33d a(upp, 0, -t.cols / 2.0 * upp, 0, upp, -t.rows / 2.0 * upp, 0, 0, 1);
  const cv::Matx33d h = km * rt * a;
  cv::Mat out(height, width, CV_8UC3);
  cv::RNG rng(seed);
  rng.fill(out, cv::RNG::NORMAL, cv::Scalar(120, 125, 130), cv::Scalar(12, 12, 12));
  cv::GaussianBlur(out, out, {5, 5}, 0);
  if (!target.empty()) cv::warpPerspective(t, out, h, out.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
  cv::Mat noise(out.size(), CV_8UC3);
  rng.fill(noise, cv::RNG::NORMAL, cv::Scalar(0, 0, 0), cv::Scalar(4, 4, 4));
  out += noise;
  return picture_from_bgr(out);
}

// A frontal-ish pose tilted by the given angles (degrees) at a distance of `z` widths.
inline KnownPose pose_at(double tilt_x, double tilt_y, double spin, double x, double y, double z) {
  const double d = M_PI / 180;
  cv::Matx33d rx, ry, rz;
  cv::Rodrigues(cv::Vec3d(tilt_x * d, 0, 0), rx);
  cv::Rodrigues(cv::Vec3d(0, tilt_y * d, 0), ry);
  cv::Rodrigues(cv::Vec3d(0, 0, spin * d), rz);
  cv::Vec3d rv;
  cv::Rodrigues(rx * ry * rz, rv);
  return {rv, {x, y, z}};
}

}  // namespace quillo::testing
