#pragma once
// Finds the printed picture in the camera's frames and stands the AR content on it: the world's
// main camera follows the picture's pose. The search runs on the tracker's worker; results are
// taken here, on the main thread. Without a camera the content stays where the document put it,
// so the activity can still be played on the screen.

#include <memory>
#include <string>

#include "platform/ar/target_tracker.h"
#include "platform/scene/component.h"

namespace quillo {

class phoneCamera;

class ARTracker : public Component {
 public:
  phoneCamera* camera = nullptr;
  View* content = nullptr;          // the AR content, hidden while the picture is lost
  View* searching = nullptr;        // "procurando a figura…": shown while the camera looks for it
  std::string target = "ar_target.png";
  float target_width = 24;          // world units across the printed picture
  float grace = 0.5f;               // seconds the content stays after the picture is lost
  // Degrees the content is turned about the picture's upright (positive: from x towards -z, seen
  // from above), so the side meant for the student faces the page's lower edge.
  float turn = 0;

  void Start() override;
  void Update(float dt) override;

  // The content shows: the picture was seen within the last `grace` seconds.
  bool tracked() const { return tracked_; }
  // The picture was in the latest frame searched (the headless driver's "expect tracked").
  bool seen_in_latest() const { return latest_; }
  // The newest camera frame has been searched (the headless driver's "wait tracking").
  bool caught_up(double seconds);

 private:
  std::unique_ptr<TargetTracker> tracker_;
  uint64_t submitted_ = 0;
  uint64_t frame_version_ = 0;
  bool tracked_ = false;
  bool latest_ = false;
  bool seen_once_ = false;
  bool following_ = false;  // the content is shown or hidden by what the camera sees
  float since_seen_ = 0;
  CameraIntrinsics k_;
  int frame_h_ = 0;
};

}  // namespace quillo
