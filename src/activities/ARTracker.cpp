#include "activities/ARTracker.h"

#include "activities/phoneCamera.h"
#include "platform/files/files.h"
#include "platform/scene/engine.h"
#include "platform/scene/feedback.h"
#include "platform/scene/scene.h"
#include "platform/world/target_camera.h"
#include "platform/world/world.h"

namespace quillo {

void ARTracker::Start() {
  std::string why;
  auto bytes = services().files->read_asset(target, &why);
  std::optional<Picture> pic = bytes ? decode_picture(*bytes, &why) : std::nullopt;
  if (!pic) {
    log("<quillo>AR: the printed picture cannot be read (" + target + ": " + why + "); the content stays put");
    return;
  }
  // Poses in widths of the picture; the world camera scales them to world units.
  // Null when no tracker can be had (the tracking module is missing, said in the log once).
  tracker_ = services().tracking->make(*pic, 1.0);
  if (!tracker_) return;
  if (!tracker_->ready()) {
    log("<quillo>AR: the printed picture has too little detail to be found");
    tracker_.reset();
  }
}

void ARTracker::Update(float dt) {
  // A camera that ended leaves the content where the document put it, as no camera does.
  if (following_ && camera && !camera->camAvailable) {
    following_ = false;
    set_active(content, true);
  }
  if (!tracker_ || !camera || !camera->camAvailable || !camera->backCam) {
    // Nothing is searched without a camera or a picture to find: the content is played on screen.
    set_active(searching, false);
    return;
  }
  CameraFeed& feed = *camera->backCam;
  // The newest frame goes to the worker; an older one it has not started is dropped there.
  if (auto frame = feed.frame(); frame && feed.frame_version() != frame_version_) {
    frame_version_ = feed.frame_version();
    k_ = CameraIntrinsics::typical(frame->width, frame->height);
    frame_h_ = frame->height;
    tracker_->submit(frame, ++submitted_, k_);
  }
  since_seen_ += dt;
  if (auto r = tracker_->poll()) {
    latest_ = r->found;
    if (r->found) {
      WorldCamera cam = camera_from_target(*r, k_, frame_h_, target_width, engine().screen_size());
      if (turn != 0) {
        // Turning the content one way is turning the camera round it the other way.
        const Quat back = Quat::axis_angle({0, 1, 0}, -turn);
        cam.position = back.rotate(cam.position);
        cam.rotation = back * cam.rotation;
      }
      scene().world().camera = cam;
      since_seen_ = 0;
      if (!tracked_) {
        log("<quillo>AR: picture found");
        play_ui_sound(*this, UiSound::success);
        if (content) play_motion(*content, Motion::pop);
      }
      tracked_ = seen_once_ = true;
    }
  }
  if (tracked_ && since_seen_ > grace) {
    tracked_ = false;
    log("<quillo>AR: picture lost");
  }
  // Content shows on the picture while it is seen; before it was ever seen it waits hidden.
  set_active(content, tracked_);
  set_active(searching, !tracked_);
  following_ = true;
}

bool ARTracker::caught_up(double seconds) {
  return !tracker_ || submitted_ == 0 || tracker_->wait_processed(submitted_, seconds);
}

}  // namespace quillo
