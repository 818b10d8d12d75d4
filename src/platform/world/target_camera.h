#pragma once
// Content standing on the printed picture: the world's origin is the target's centre, x along
// its right edge, y out of the picture, z up the page, in world units. A tracked pose gives
// where the main camera is in that world.

#include "platform/ar/target_tracker.h"
#include "platform/world/world.h"

namespace quillo {

// The main camera for a found pose: position, rotation and the vertical field of view of the
// camera that took the frame (`frame_height` pixels; its centre taken as the picture's centre).
// `screen`: the size the frame is shown at, the same shape as the frame.
WorldCamera camera_from_target(const TargetPose& pose, const CameraIntrinsics& k, int frame_height, double width_units,
                          Vec2 screen);

}  // namespace quillo
