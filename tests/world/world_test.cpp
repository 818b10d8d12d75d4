// The 3D layer: camera mapping, fixed-step physics, collision notices, ray casts, the document
// section and drawing.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/render/offscreen.h"
#include "platform/scene/component.h"
#include "platform/world/bullet_physics.h"
#include "platform/world/mesh.h"
#include "platform/world/world.h"
#include "platform/world/world_renderer.h"
#include "support/fixture.h"

namespace quillo {
namespace {

using testing::EngineFixture;

void expect_near(Vec3 a, Vec3 b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// A scene document written for one test.
struct WorldScene {
  explicit WorldScene(const std::string& world, Vec2 screen = {1080, 1920}, const std::string& views = "")
      : path(dir.path() + "/w.json") {
    std::ofstream(path) << R"({ "scene": "w", "build_index": 0, "world": )" << world
                        << R"(, "views": [ { "name": "Canvas", "canvas": true, "children": [)" << views << "] } ] }";
    fx = std::make_unique<EngineFixture>(std::vector<SceneEntry>{{"w", 0, path}}, screen);
  }
  bool open() { return fx->engine->open_now("w"); }
  World& world() { return *fx->scene().world_if_any(); }
  WorldObject& object(const std::string& name) {
    WorldObject* o = world().find(name);
    if (!o) throw std::runtime_error("no object " + name);
    return *o;
  }
  testing::TempDir dir;
  std::string path;
  std::unique_ptr<EngineFixture> fx;
};

TEST(WorldCamera, ScreenAndWorldPointsMapBothWays) {
  WorldCamera cam;
  cam.position = {2, 5, -8};
  cam.rotation = Quat::euler({25, -30, 0});
  cam.screen = {1080, 1920};
  struct Case {
    Vec3 p;
  } cases[] = {{{0, 0, 0}}, {{3, -1, 4}}, {{-5, 2, 1}}};
  for (auto c : cases) {
    const Vec3 s = cam.world_to_screen(c.p);
    EXPECT_GT(s.z, 0);
    expect_near(cam.screen_to_world(s), c.p, 1e-3f);
    // The ray through the point's screen position passes through the point.
    const Ray r = cam.screen_ray({s.x, s.y});
    const float along = w3::dot(w3::sub(c.p, r.origin), r.direction);
    expect_near(r.at(along), c.p, 1e-3f);
  }
  // Straight ahead is the screen's centre; up on the screen is up in the world (y up, origin bottom left).
  WorldCamera plain;
  plain.screen = {1000, 2000};
  const Vec3 ahead = plain.world_to_screen({0, 0, 0});
  EXPECT_NEAR(ahead.x, 500, 1e-3);
  EXPECT_NEAR(ahead.y, 1000, 1e-3);
  EXPECT_NEAR(ahead.z, 10, 1e-4);
  EXPECT_GT(plain.world_to_screen({0, 1, 0}).y, 1000);
  EXPECT_GT(plain.world_to_screen({1, 0, 0}).x, 500);
}

constexpr const char* kDrop = R"({ "objects": [
  { "name": "ground", "position": [0, -0.5, 0], "mesh": { "kind": "box", "size": [20, 1, 20] }, "body": { "shape": "box", "size": [20, 1, 20] } },
  { "name": "ball", "position": [0, 10, 0], "body": { "shape": "sphere", "size": [1, 1, 1], "mass": 1 } },
  { "name": "floater", "position": [4, 10, 0], "body": { "shape": "sphere", "size": [1, 1, 1], "mass": 1, "gravity": false } },
  { "name": "post", "position": [-6, 0, 0], "body": { "shape": "box", "size": [1, 1, 1], "offset": [0, 5, 0] } } ] })";

TEST(Physics, FallsUnderGravityInWholeFixedStepsOfTheInjectedTime) {
  WorldScene s(kDrop);
  ASSERT_TRUE(s.open()) << s.fx->engine->last_error();
  // 0.5 s of frames of 1/100 s: 25 steps of 1/50 s, whatever the frame rate.
  s.fx->frames(50, 0.01f);
  EXPECT_NEAR(s.world().physics_time(), 0.5, 1e-6);
  const float t = 0.5f;
  EXPECT_NEAR(s.object("ball").position().y, 10 - 0.5f * 9.81f * t * t, 0.15f);
  expect_near(s.object("floater").position(), {4, 10, 0}, 1e-4f);
  // Same frames, same result: nothing reads a clock.
  WorldScene again(kDrop);
  ASSERT_TRUE(again.open());
  again.fx->frames(50, 0.01f);
  EXPECT_EQ(again.object("ball").position(), s.object("ball").position());
  // Switched on later, gravity takes the floater down too.
  s.object("floater").set_gravity(true);
  s.fx->frames(30, 1.f / 60);
  EXPECT_LT(s.object("floater").position().y, 9.f);
}

struct Counter : Component, WorldListener {
  std::vector<std::string> met;
  void OnCollisionEnter(WorldObject& other) override { met.push_back(other.name()); }
};

TEST(Physics, ACollisionIsNoticedOnceWhenTouchingStartsOnBothObjects) {
  WorldScene s(kDrop);
  ASSERT_TRUE(s.open());
  auto* on_ball = static_cast<Counter*>(s.fx->scene().add_component(std::make_unique<Counter>(), s.object("ball").host(), "Counter", "a"));
  auto* on_ground = static_cast<Counter*>(s.fx->scene().add_component(std::make_unique<Counter>(), s.object("ground").host(), "Counter", "b"));
  s.fx->frames(60 * 4);  // falls about 1.4 s, then rests
  EXPECT_EQ(on_ball->met, std::vector<std::string>{"ground"});
  EXPECT_EQ(on_ground->met, std::vector<std::string>{"ball"});
  EXPECT_NEAR(s.object("ball").position().y, 0.5f, 0.05f);
}

TEST(Physics, RaysHitTheNearestShownShape) {
  WorldScene s(kDrop);
  ASSERT_TRUE(s.open());
  World& w = s.world();
  const Ray down{{0, 20, 0}, {0, -1, 0}};
  auto hit = w.raycast(down, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object->name(), "ball");
  EXPECT_NEAR(hit->point.y, 10.5f, 1e-3);
  EXPECT_NEAR(hit->distance, 9.5f, 1e-3);
  s.object("ball").set_visible(false);  // a hidden object leaves the physics world
  hit = w.raycast(down, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object->name(), "ground");
  EXPECT_FALSE(w.raycast(down, 15));  // out of reach
  // A shape moved from its object's origin is hit where it is.
  hit = w.raycast({{-6, 20, 0}, {0, -1, 0}}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object->name(), "post");
  EXPECT_NEAR(hit->point.y, 5.5f, 1e-3);
  EXPECT_FALSE(w.raycast({{0, 20, 0}, {0, 1, 0}}, 100));
}

TEST(Physics, ADestroyedHostTakesItsObjectAndBodyAlong) {
  WorldScene s(kDrop);
  ASSERT_TRUE(s.open());
  s.fx->frames(10);
  s.fx->scene().destroy_view(s.object("ball").host());
  s.fx->frames(1);  // views are freed at the end of the frame
  EXPECT_EQ(s.world().find("ball"), nullptr);
  auto hit = s.world().raycast({{0, 20, 0}, {0, -1, 0}}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object->name(), "ground");
  s.fx->frames(60);  // stepping on without it
  EXPECT_EQ(s.world().objects().size(), 3u);
}

// Without physics (the app's module could not be loaded) the bodies stay where they are put
// and are never hit; the scene runs on.
TEST(Physics, WithoutPhysicsBodiesKeepTheirPlaces) {
  set_physics_maker({});
  WorldScene s(kDrop);
  const bool opened = s.open();
  set_physics_maker(make_bullet_physics);
  ASSERT_TRUE(opened) << s.fx->engine->last_error();
  s.fx->frames(50, 0.01f);
  expect_near(s.object("ball").position(), {0, 10, 0}, 0);
  s.object("ball").set_position({1, 2, 3});
  s.fx->frames(5, 0.01f);
  expect_near(s.object("ball").position(), {1, 2, 3}, 0);
  EXPECT_FALSE(s.world().raycast({{0, 20, 0}, {0, -1, 0}}, 100));
}

TEST(WorldDocument, BadSectionsNameWhereAndWhat) {
  struct Case {
    const char* world;
    const char* says;
  } cases[] = {
      {R"({ "objects": [ { "name": "a", "body": { "shape": "cone" } } ] })", "$.world.objects[0].body.shape"},
      {R"({ "objects": [ { "name": "a", "mesh": { "kind": "teapot" } } ] })", "$.world.objects[0].mesh.kind"},
      {R"({ "objects": [ { "name": "a", "mesh": { "kind": "chess", "piece": 9 } } ] })", "$.world.objects[0].mesh.kind"},
      {R"({ "objects": [ { "name": "a", "body": { "shape": "box", "mass": -1 } } ] })", "$.world.objects[0].body.mass"},
      {R"({ "objects": [ { "name": "a", "body": { "shape": "box", "size": [1, 0, 1] } } ] })", "$.world.objects[0].body.size"},
      {R"({ "objects": [ { "name": "a", "position": [1, 2] } ] })", "$.world.objects[0].position"},
      {R"({ "objects": [ { "name": "a/b" } ] })", "$.world.objects[0].name"},
      {R"({ "objects": [ { "name": "a", "colour": "#FFFFFF" } ] })", "$.world.objects[0].colour"},
      {R"({ "camera": { "fov": 0 } })", "$.world.camera.fov"},
      {R"({ "objects": [ { "name": "a", "children": [ { "name": "b", "mesh": { "kind": "box", "color": "red" } } ] } ] })",
       "$.world.objects[0].children[0].mesh.color"},
  };
  for (auto& c : cases) {
    WorldScene s(c.world);
    EXPECT_FALSE(s.open()) << c.world;
    EXPECT_NE(s.fx->engine->last_error().find(c.says), std::string::npos) << s.fx->engine->last_error();
  }
}

TEST(WorldDocument, ObjectsAreViewsUnderTheWorldRoot) {
  WorldScene s(R"({ "camera": { "position": [0, 0, -5] }, "objects": [
    { "name": "group", "active": false, "children": [ { "name": "inner", "position": [1, 2, 3], "scale": 2,
      "mesh": { "kind": "sphere" }, "animator": { "chuta": "pulse" } } ] } ] })");
  ASSERT_TRUE(s.open()) << s.fx->engine->last_error();
  View* inner = s.fx->scene().find("World/group/inner");
  ASSERT_TRUE(inner);
  WorldObject* o = s.world().object_of(inner);
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->visible());  // its group is hidden
  EXPECT_TRUE(inner->animator);
  expect_near(o->position(), {1, 2, 3}, 0);
  EXPECT_EQ(o->transform.scale, (Vec3{2, 2, 2}));
  EXPECT_EQ(s.fx->scene().roots().front()->name, "World");  // drawn first, under the 2D views
}

TEST(WorldDrawing, TrianglesAreDrawnFarToNearAndUnderThe2DViews) {
  // A far red box hidden behind a near blue one, whatever the document's order; a white card
  // of the 2D tree over the left edge.
  WorldScene s(R"({ "camera": { "position": [0, 0, -10] }, "objects": [
      { "name": "near", "position": [0, 0, 0], "mesh": { "kind": "box", "size": [2, 2, 2], "color": "#0000FF" } },
      { "name": "far", "position": [0, 0, 6], "mesh": { "kind": "box", "size": [6, 6, 6], "color": "#FF0000" } } ] })",
               {200, 200}, R"({ "name": "card", "anchor": "left", "pivot": "left", "size": [200, 20480], "image": { "color": "#FFFFFF" } })");
  OffscreenShell shell(200, 200, testing::source_assets());
  ASSERT_TRUE(shell.ok());
  shell.attach(*s.fx->engine);
  ASSERT_TRUE(s.open()) << s.fx->engine->last_error();
  shell.frame(*s.fx->engine, 1.f / 60);
  const Color centre = shell.pixel(100, 100), edge = shell.pixel(100 + 30, 100), left = shell.pixel(5, 100);
  EXPECT_GT(centre.b, 100);
  EXPECT_LT(centre.r, 60);
  EXPECT_GT(edge.r, 100);  // beside the near box the far one shows
  EXPECT_LT(edge.b, 60);
  EXPECT_EQ(left, (Color{255, 255, 255, 255}));
  // A hidden object is not drawn.
  s.object("near").set_visible(false);
  shell.frame(*s.fx->engine, 1.f / 60);
  EXPECT_GT(shell.pixel(100, 100).r, 100);
}

TEST(WorldDrawing, AfterANamedViewTheWorldShowsOverItAndUnderTheRest) {
  // The live camera picture is a 2D view: the world goes on it, the controls over both.
  WorldScene s(R"({ "draw_after": "Canvas/picture", "camera": { "position": [0, 0, -10] }, "objects": [
      { "name": "box", "mesh": { "kind": "box", "size": [2, 2, 2], "color": "#0000FF" } } ] })",
               {200, 200},
               R"({ "name": "picture", "stretch": true, "image": { "color": "#00FF00" } },
                  { "name": "button", "size": [150, 150], "image": { "color": "#FF0000" } })");
  OffscreenShell shell(200, 200, testing::source_assets());
  ASSERT_TRUE(shell.ok());
  shell.attach(*s.fx->engine);
  ASSERT_TRUE(s.open()) << s.fx->engine->last_error();
  shell.frame(*s.fx->engine, 1.f / 60);
  EXPECT_EQ(shell.pixel(100, 100), (Color{255, 0, 0, 255}));  // the button, over the box
  const Color box = shell.pixel(100 + 14, 100), picture = shell.pixel(5, 5);
  EXPECT_GT(box.b, 100);  // the box, over the picture
  EXPECT_LT(box.g, 60);
  EXPECT_EQ(picture, (Color{0, 255, 0, 255}));
}

TEST(WorldDrawing, AMovingObjectLeavesNoTrail) {
  // The 2D tree repaints only what changed; the world changes on its own.
  WorldScene s(R"({ "camera": { "position": [0, 0, -10] }, "objects": [
      { "name": "box", "mesh": { "kind": "box", "size": [2, 2, 2], "color": "#0000FF" } } ] })",
               {200, 200});
  OffscreenShell shell(200, 200, testing::source_assets());
  ASSERT_TRUE(shell.ok());
  shell.attach(*s.fx->engine);
  ASSERT_TRUE(s.open()) << s.fx->engine->last_error();
  shell.frame(*s.fx->engine, 1.f / 60);
  const Color before = shell.pixel(100, 100);
  EXPECT_GT(before.b, 100);
  s.object("box").set_position({5, 0, 0});
  shell.frame(*s.fx->engine, 1.f / 60);
  shell.frame(*s.fx->engine, 1.f / 60);
  EXPECT_EQ(shell.pixel(100, 100), (Color{0xFF, 0xF8, 0xEE, 255}));  // the background again
  EXPECT_GT(shell.pixel(100 + 87, 100).b, 100);                     // the box, moved right
}

TEST(WorldDrawing, AnimatorIntegersAndTriggersPlayOnObjects) {
  WorldScene s(R"({ "objects": [ { "name": "ball", "position": [0, 1, 0], "mesh": { "kind": "ball" },
      "animator": { "chuta": "pulse", "!hop": "bounce" } } ] })");
  ASSERT_TRUE(s.open()) << s.fx->engine->last_error();
  WorldObject& ball = s.object("ball");
  AnimatorFacet& an = *ball.host().animator;
  s.fx->frames(30);  // half a second: a pulse is at its largest
  EXPECT_EQ(animated(ball).scale, (Vec3{1, 1, 1}));  // "chuta" is 0
  an.set_integer("chuta", 1);
  EXPECT_GT(animated(ball).scale.x, 1.1f);
  an.set_integer("chuta", 0);
  an.set_trigger("hop");
  s.fx->frames(30);
  EXPECT_GT(animated(ball).position.y, 1.3f);
  EXPECT_EQ(ball.position(), (Vec3{0, 1, 0}));  // drawing only
  s.fx->frames(60);                             // the trigger's effect is over
  EXPECT_EQ(animated(ball).position, (Vec3{0, 1, 0}));
}

TEST(Models, EveryModelIsWholeTriangles) {
  const Mesh models[] = {mesh::box({1, 2, 3}, {}), mesh::sphere(1, {}), mesh::capsule(1, 3, {}), mesh::kessa(),
                         mesh::ball(), mesh::star(1, {}), mesh::chess_piece(0, {}), mesh::chess_piece(3, {}),
                         mesh::chess_piece(5, {})};
  for (const Mesh& m : models) {
    ASSERT_FALSE(m.indices.empty());
    EXPECT_EQ(m.indices.size() % 3, 0u);
    EXPECT_EQ(m.colors.size(), m.positions.size());
    for (uint32_t i : m.indices) ASSERT_LT(i, m.positions.size());
  }
}

}  // namespace
}  // namespace quillo

#include "platform/world/target_camera.h"

namespace quillo {
namespace {

// A pose as the tracker gives it (the picture tilted 40 degrees about the camera's x axis, 3
// widths ahead): the world's camera must show the picture's corners where the frame shows them.
TEST(TargetCamera, ThePictureShowsWhereTheFrameShowsIt) {
  const double th = 40 * 3.14159265358979 / 180;
  TargetPose pose;
  pose.found = true;
  pose.rotation = {th, 0, 0};
  pose.translation = {0.1, -0.2, 3};
  const CameraIntrinsics k{800, 800, 320, 240};
  const double width = 20;  // world units
  const WorldCamera cam = camera_from_target(pose, k, 480, width, {640, 480});
  const double c = std::cos(th), s = std::sin(th);
  for (auto [x, y] : {std::pair{-0.5, -0.35}, {0.5, -0.35}, {0.5, 0.35}, {-0.5, 0.35}, {0.0, 0.0}}) {
    // The frame: pinhole projection of the target point (x, y, 0), origin top left, y down.
    const double X = x + pose.translation[0], Y = c * y + pose.translation[1], Z = s * y + pose.translation[2];
    const double u = k.fx * X / Z + k.cx, v = k.fy * Y / Z + k.cy;
    // The world: x right, y out of the picture, z up the page, in world units.
    const Vec3 p = cam.world_to_screen({static_cast<float>(x * width), 0, static_cast<float>(-y * width)});
    EXPECT_NEAR(p.x, u, 0.05) << x << "," << y;
    EXPECT_NEAR(p.y, 480 - v, 0.05) << x << "," << y;
    EXPECT_GT(p.z, 0);
  }
  EXPECT_NEAR(cam.fov, 2 * std::atan(240.0 / 800) * 180 / 3.14159265358979, 1e-3);
}

}  // namespace
}  // namespace quillo
