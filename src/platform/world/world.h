#pragma once
// The 3D layer beside the 2D tree: objects with a 3D transform, a perspective main camera,
// rigid bodies (physics.h) stepped at a fixed rate, and pointer presses no view took.
// Each object is hosted by an invisible view under the scene's "World" root, so components,
// references, names and active flags work on it as on any view.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/scene/geometry.h"

namespace quillo {

class View;
class Scene;
class WorldObject;
class Physics;

namespace w3 {
inline Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 mul(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 hadamard(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
inline Vec3 normalize(Vec3 a) {
  const float l = length(a);
  return l > 1e-12f ? mul(a, 1 / l) : Vec3{0, 0, 0};
}
}  // namespace w3

struct Quat {
  float w = 1, x = 0, y = 0, z = 0;
  // Degrees; applied about z, then x, then y (the rotation order the scenes are written in).
  static Quat euler(Vec3 deg);
  static Quat axis_angle(Vec3 axis, float deg);
  Quat operator*(const Quat& o) const;
  Vec3 rotate(Vec3 v) const;
  Quat conjugate() const { return {w, -x, -y, -z}; }
};

struct Transform {
  Vec3 position;
  Quat rotation;
  Vec3 scale{1, 1, 1};
  Vec3 apply(Vec3 p) const { return w3::add(rotation.rotate(w3::hadamard(p, scale)), position); }
};

// Triangles with a colour per vertex; made by code (see mesh.h).
struct Mesh {
  std::vector<Vec3> positions;
  std::vector<Color> colors;
  std::vector<uint32_t> indices;  // three per triangle
  void append(const Mesh& m, const Transform& t);
};

struct Ray {
  Vec3 origin;
  Vec3 direction;  // unit length
  Vec3 at(float d) const { return w3::add(origin, w3::mul(direction, d)); }
};

// Looks along its local +z, y up; screen pixels have the origin at the bottom left, y up.
struct WorldCamera {
  Vec3 position{0, 0, -10};
  Quat rotation;
  float fov = 60;  // vertical, degrees
  float near_plane = 0.1f;
  Vec2 screen{1080, 1920};

  float focal() const;  // pixels
  Vec3 to_camera(Vec3 world) const;
  // (x, y) in screen pixels and z the depth along the view axis, in world units.
  Vec3 world_to_screen(Vec3 world) const;
  // The world point under a screen point at a depth along the view axis.
  Vec3 screen_to_world(Vec3 screen_and_depth) const;
  Ray screen_ray(Vec2 at) const;
};

enum class ShapeKind { none, box, sphere, capsule };

struct BodySpec {
  ShapeKind shape = ShapeKind::none;
  Vec3 size{1, 1, 1};  // box: full extents; sphere: size.x is the diameter; capsule: x diameter, y height
  Vec3 offset;         // the shape's centre from the object's origin (a character's origin is at its feet)
  float mass = 0;      // 0: fixed in place (a collider only)
  bool gravity = true;
  float restitution = 0.2f;
  float friction = 0.5f;
};

struct RayHit {
  WorldObject* object = nullptr;
  Vec3 point;
  float distance = 0;
};

// Components that want world notices also derive from this.
class WorldListener {
 public:
  virtual ~WorldListener() = default;
  virtual void OnCollisionEnter(WorldObject& /*other*/) {}
  virtual void OnPointerDown(Vec2 /*at*/) {}
  virtual void OnPointerDrag(Vec2 /*at*/) {}
  virtual void OnPointerUp(Vec2 /*at*/) {}
  virtual void FixedUpdate(float /*step*/) {}
};

class World;

class WorldObject {
 public:
  View& host() const { return *host_; }
  const std::string& name() const;
  bool visible() const;  // the host view is active in the hierarchy
  void set_visible(bool v);

  Transform transform;
  Mesh mesh;
  std::optional<BodySpec> body;
  // Ground and boards: drawn before everything else, which stands on them and is never below.
  bool floor = false;

  Vec3 position() const { return transform.position; }
  void set_position(Vec3 p);  // moves the body too and stops it
  void set_rotation(Quat q);
  Vec3 velocity() const;
  void set_velocity(Vec3 v);
  // A change of speed of a·step applied now, mass ignored.
  void accelerate(Vec3 a, float step);
  bool gravity() const;
  void set_gravity(bool on);
  bool has_body() const { return body && body->shape != ShapeKind::none; }

 private:
  friend class World;
  World* world_ = nullptr;
  View* host_ = nullptr;
  struct Body;
  std::unique_ptr<Body> body_;
  bool in_physics_ = false;
};

class World {
 public:
  static constexpr float kStep = 1.f / 50.f;  // physics step, seconds
  static constexpr int kMaxStepsPerFrame = 8;

  explicit World(Scene& scene);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  Scene& scene() const { return scene_; }
  View& root();  // the "World" root view hosting the objects; made on first use
  View* root_if_any() const { return root_; }

  WorldCamera camera;
  // Drawn right after this view (for example the live camera picture under the 2D controls);
  // empty or not found: at the World root, before every 2D view.
  std::string draw_after;
  View* draw_after_view() const;
  Vec3 gravity{0, -9.81f, 0};
  Color light_ambient = Color{90, 90, 100, 255};
  Vec3 light_direction = w3::normalize({-0.4f, -1.f, 0.6f});  // where the light goes

  // Adds an object hosted by a new view under `parent` (the World root when null).
  WorldObject& add(const std::string& name, View* parent = nullptr);
  // A copy of an object (its mesh, body and scale), a sibling of the World root's children.
  WorldObject& copy(const WorldObject& of, const std::string& name);
  WorldObject* find(const std::string& name) const;
  WorldObject* object_of(const View* host) const;
  const std::vector<std::unique_ptr<WorldObject>>& objects() const { return objects_; }

  // The scene is destroying these views: their objects leave the world first.
  void forget(const std::vector<View*>& hosts);

  // Frame step 4: advances physics by whole fixed steps of the injected time.
  void advance(float dt);
  // Closest hit on a visible collision shape within max_distance, or nullopt.
  std::optional<RayHit> raycast(const Ray& r, float max_distance) const;

  // Pointer presses no view took; moves always update pointer().
  void pointer_down(Vec2 at);
  void pointer_move(Vec2 at);
  void pointer_up(Vec2 at);
  Vec2 pointer() const { return pointer_; }
  WorldObject* pressed() const { return pressed_; }

  double physics_time() const { return steps_ * static_cast<double>(kStep); }

 private:
  friend class WorldObject;
  void sync_body(WorldObject& o);  // adds, removes or refreshes the object's body
  void step_once();
  template <class F>
  void each_listener(const WorldObject* on, const char* notice, F&& fn);

  Scene& scene_;
  View* root_ = nullptr;
  std::vector<std::unique_ptr<WorldObject>> objects_;
  std::map<const View*, WorldObject*> by_host_;
  std::unique_ptr<Physics> physics_;
  float accumulator_ = 0;
  long long steps_ = 0;
  std::set<std::pair<const WorldObject*, const WorldObject*>> touching_;
  Vec2 pointer_;
  WorldObject* pressed_ = nullptr;
};

}  // namespace quillo
