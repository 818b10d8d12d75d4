#pragma once
// The rigid bodies under a World. Bullet does the work (bullet_physics.h); the app has it in a
// module of its own, loaded when the first world is made, so its libraries are not bound at
// start. Until a maker is set (or when the module cannot be had) worlds get still bodies:
// they stay where they are put, touch nothing and are never hit.

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/world/world.h"

namespace quillo {

class PhysicsBody {
 public:
  virtual ~PhysicsBody() = default;
  virtual Vec3 position() const = 0;
  virtual Quat rotation() const = 0;
  // Moves the body there and stops it.
  virtual void place(Vec3 p) = 0;
  virtual void turn(Quat q) = 0;
  virtual Vec3 velocity() const = 0;
  virtual void set_velocity(Vec3 v) = 0;  // and wakes it
  // Whether the world's gravity pulls it, and the pull it gets (zero when off).
  virtual void set_gravity(bool on, Vec3 pull) = 0;
};

class Physics {
 public:
  virtual ~Physics() = default;
  // A body of `spec` scaled by `scale`, at `at`; `user` is what contacts and rays answer for it.
  virtual std::unique_ptr<PhysicsBody> make_body(const BodySpec& spec, Vec3 scale, const Transform& at, void* user) = 0;
  virtual void set_gravity(Vec3 g) = 0;
  virtual void add(PhysicsBody& b) = 0;
  virtual void remove(PhysicsBody& b) = 0;
  virtual void step(float seconds) = 0;
  // The users of the bodies touching (closer than `within`) after the last step.
  virtual std::vector<std::pair<void*, void*>> contacts(float within) const = 0;
  struct Hit {
    void* user = nullptr;
    Vec3 point;
    float fraction = 0;  // of the way from `from` to `to`
  };
  virtual std::optional<Hit> ray(Vec3 from, Vec3 to) const = 0;
};

using PhysicsMaker = std::function<std::unique_ptr<Physics>()>;
// Every world made from now on gets its physics from `make` (empty: still bodies).
void set_physics_maker(PhysicsMaker make);
std::unique_ptr<Physics> make_physics();

}  // namespace quillo
