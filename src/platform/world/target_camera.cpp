/*
 * Turns the pose of a tracked picture into the camera that saw it. The pose maps target points
 * into the camera, so it is inverted to find the camera's centre and axes, which are then changed
 * to world axes and packed into a quaternion.
 */
#include "platform/world/target_camera.h"

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {
using M3 = std::array<std::array<double, 3>, 3>;

// `r` is the axis times the angle in radians. Near zero it has no usable axis, so the identity is
// returned before dividing.
M3 rodrigues(const std::array<double, 3>& r) {
  const double th = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  M3 m{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  if (th < 1e-12) return m;
  const double x = r[0] / th, y = r[1] / th, z = r[2] / th, c = std::cos(th), s = std::sin(th), t = 1 - c;
  m = {{{c + x * x * t, x * y * t - z * s, x * z * t + y * s},
        {y * x * t + z * s, c + y * y * t, y * z * t - x * s},
        {z * x * t - y * s, z * y * t + x * s, c + z * z * t}}};
  return m;
}

// Target frame (x right, y down, z into the picture) to world (x right, y out, z up the page).
Vec3 to_world(double x, double y, double z) { return {static_cast<float>(x), static_cast<float>(-z), static_cast<float>(-y)}; }

// Works out the largest component first, so the division is never by nearly zero. A half turn
// about x has trace -1 and takes the second branch, with s = 4 and x = 1. X, Y and Z must form a
// proper rotation.
Quat from_columns(Vec3 X, Vec3 Y, Vec3 Z) {
  const float m00 = X.x, m10 = X.y, m20 = X.z, m01 = Y.x, m11 = Y.y, m21 = Y.z, m02 = Z.x, m12 = Z.y, m22 = Z.z;
  Quat q;
  const float tr = m00 + m11 + m22;
  if (tr > 0) {
    const float s = std::sqrt(tr + 1) * 2;
    q = {s / 4, (m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1 + m00 - m11 - m22) * 2;
    q = {(m21 - m12) / s, s / 4, (m01 + m10) / s, (m02 + m20) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1 + m11 - m00 - m22) * 2;
    q = {(m02 - m20) / s, (m01 + m10) / s, s / 4, (m12 + m21) / s};
  } else {
    const float s = std::sqrt(1 + m22 - m00 - m11) * 2;
    q = {(m10 - m01) / s, (m02 + m20) / s, (m12 + m21) / s, s / 4};
  }
  const float n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  return {q.w / n, q.x / n, q.y / n, q.z / n};
}
}  // namespace

WorldCamera camera_from_target(const TargetPose& pose, const CameraIntrinsics& k, int frame_height, double width_units,
                          Vec2 screen) {
  const M3 R = rodrigues(pose.rotation);
  const auto& t = pose.translation;
  // Camera centre in the target frame: -R^T t; its axes: the rows of R.
  double c[3];
  for (int i = 0; i < 3; ++i) c[i] = -(R[0][i] * t[0] + R[1][i] * t[1] + R[2][i] * t[2]);
  WorldCamera cam;
  cam.screen = screen;
  cam.position = w3::mul(to_world(c[0], c[1], c[2]), static_cast<float>(width_units));
  const Vec3 right = to_world(R[0][0], R[0][1], R[0][2]);
  const Vec3 down = to_world(R[1][0], R[1][1], R[1][2]);
  const Vec3 ahead = to_world(R[2][0], R[2][1], R[2][2]);
  // to_world mirrors the axes, and turning down into up mirrors them back, so the columns are a
  // true rotation.
  cam.rotation = from_columns(right, w3::mul(down, -1), ahead);
  // A frame 480 high with fy 240 gives 90 degrees. Without usable values the camera keeps its
  // default.
  if (k.fy > 0 && frame_height > 0)
    cam.fov = static_cast<float>(std::clamp(2 * std::atan(frame_height / 2.0 / k.fy) * 180 / 3.14159265358979, 1.0, 170.0));
  return cam;
}

}  // namespace quillo
