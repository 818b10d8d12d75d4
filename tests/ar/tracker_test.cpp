/*
 * Renders a generated target picture at known poses and checks that the tracker finds it and
 * reports the pose used for the rendering. Renderer and tracker share one set of camera intrinsics
 * and a target width of 1.0, so their positions compare directly. Accepted and refused views sit
 * on both sides of the distance and tilt limits. The last test goes through the worker instead:
 * submit, wait for a frame, then poll.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/ar_synthetic.h"

namespace quillo::testing {
namespace {

constexpr int kW = 640, kH = 480;

// The tracker is built from target, so target has to be declared before it.
struct Fixture {
  Picture target = busy_picture(800, 600, 1234);
  ImageTracker tracker{target, 1.0};
  CameraIntrinsics k = CameraIntrinsics::typical(kW, kH);
};

// Straight-line distance between the two translations; orientation is not compared.
double position_error(const TargetPose& got, const KnownPose& want) {
  return std::hypot(got.translation[0] - want.translation[0], got.translation[1] - want.translation[1],
                    got.translation[2] - want.translation[2]);
}

TEST(ImageTracker, FindsTheTargetAndItsPoseFromManyViews) {
  Fixture f;
  ASSERT_TRUE(f.tracker.ready());
  struct Case {
    const char* name;
    KnownPose pose;
  } cases[] = {
      {"straight on", pose_at(0, 0, 0, 0, 0, 1.6)},
      {"tilted back", pose_at(35, 0, 0, 0, 0, 1.7)},
      {"tilted aside", pose_at(0, -30, 0, 0.1, 0, 1.8)},
      {"turned on the table", pose_at(10, 0, 60, 0, 0, 1.6)},
      {"upside down", pose_at(0, 0, 180, 0, 0, 1.6)},
      {"off centre", pose_at(5, 5, 10, 0.3, -0.2, 2.0)},
      {"far away", pose_at(15, 0, 0, 0, 0, 3.2)},
      // Just near or upright enough: a few more matches than the least that is trusted.
      {"just near enough", pose_at(15, 0, 0, 0, 0, 3.5)},
      {"just upright enough", pose_at(52, 0, 0, 0, 0, 1.7)},
  };
  for (const auto& c : cases) {
    const Picture view = render_view(f.target, 1.0, f.k, c.pose, kW, kH);
    const TargetPose got = f.tracker.track(view, f.k, 42);
    ASSERT_TRUE(got.found) << c.name;
    EXPECT_EQ(got.frame_id, 42u);
    // The target is 1.0 wide, so 0.05 is a twentieth of its width, at every distance in the table.
    EXPECT_LT(position_error(got, c.pose), 0.05) << c.name;
    EXPECT_GE(got.inliers, 15) << c.name;
  }
}

TEST(ImageTracker, CornersFollowTheTargetOnThePicture) {
  Fixture f;
  const Picture view = render_view(f.target, 1.0, f.k, pose_at(0, 0, 0, 0, 0, 1.6), kW, kH);
  const TargetPose got = f.tracker.track(view, f.k);
  ASSERT_TRUE(got.found);
  // Straight on at 1.6 widths: the target spans fx / 1.6 pixels, centred.
  const double half = f.k.fx / 1.6 / 2;
  // Corner 0 lies on the left and corner 2 on the right, each fx / 3.2 pixels from the middle
  // column, x = 320.
  EXPECT_NEAR(got.corners[0][0], kW / 2.0 - half, 3);
  EXPECT_NEAR(got.corners[2][0], kW / 2.0 + half, 3);
  EXPECT_LT(got.corners[0][1], got.corners[3][1]) << "top left lies above bottom left";
}

TEST(ImageTracker, FindsNothingWhereTheTargetIsNot) {
  Fixture f;
  // Made like the target but from another last argument, so it has plenty of detail and must still
  // be refused.
  const Picture other = busy_picture(800, 600, 999);
  struct Case {
    const char* name;
    Picture view;
  } cases[] = {
      {"another page", render_view(other, 1.0, f.k, pose_at(0, 0, 0, 0, 0, 1.6), kW, kH)},
      {"an empty table", render_view(Picture{}, 1.0, f.k, pose_at(0, 0, 0, 0, 0, 1.6), kW, kH)},
      {"nothing", Picture{}},
      // The picture itself, matched at only about a dozen points: too few to trust.
      {"too far", render_view(f.target, 1.0, f.k, pose_at(15, 0, 0, 0, 0, 3.6), kW, kH)},
      {"too tilted", render_view(f.target, 1.0, f.k, pose_at(53, 0, 0, 0, 0, 1.7), kW, kH)},
  };
  for (const auto& c : cases) EXPECT_FALSE(f.tracker.track(c.view, f.k).found) << c.name;
  // A blank target cannot be tracked at all.
  Picture blank;
  blank.width = blank.height = 64;
  blank.rgba.assign(64 * 64 * 4, 255);
  ImageTracker none(blank, 1.0);
  EXPECT_FALSE(none.ready());
  EXPECT_FALSE(none.track(render_view(f.target, 1.0, f.k, pose_at(0, 0, 0, 0, 0, 1.6), kW, kH), f.k).found);
}

TEST(ImageTracker, WorkerTakesTheNewestPictureAndHandsBackItsResult) {
  Fixture f;
  auto seen = std::make_shared<Picture>(render_view(f.target, 1.0, f.k, pose_at(0, 0, 0, 0, 0, 1.6), kW, kH));
  auto empty = std::make_shared<Picture>(render_view(Picture{}, 1.0, f.k, {}, kW, kH));
  // Frames 1 and 2 show no target, so a found result can only come from frame 3.
  f.tracker.submit(empty, 1, f.k);
  f.tracker.submit(empty, 2, f.k);
  f.tracker.submit(seen, 3, f.k);
  // Polling before frame 3 is processed could give an older result or none, so the wait comes
  // first.
  ASSERT_TRUE(f.tracker.wait_processed(3, 10));
  auto r = f.tracker.poll();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->frame_id, 3u);
  EXPECT_TRUE(r->found);
  EXPECT_FALSE(f.tracker.poll()) << "each result once";
}

}  // namespace
}  // namespace quillo::testing
