/*
 * Runs the Physics interface on a Bullet dynamics world. make_body builds a shape, a motion state
 * and a rigid body; add and remove put that body in the world or take it out, and step moves it.
 * Contacts and rays answer with the user pointer given to make_body. The world holds plain
 * pointers, so a body must be removed before it is destroyed.
 */
#include "platform/world/bullet_physics.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

namespace quillo {

namespace {

btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 from(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
// Bullet takes w last while Quat takes it first, so the order changes here and back again in
// from().
btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat from(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

class BulletBody final : public PhysicsBody {
 public:
  Vec3 position() const override { return from(rigid->getWorldTransform().getOrigin()); }
  Quat rotation() const override { return from(rigid->getWorldTransform().getRotation()); }
  // The motion state gets the same transform as the body so the two agree, and both velocities are
  // cleared so nothing carries the body on from its new place.
  void place(Vec3 p) override {
    btTransform t = rigid->getWorldTransform();
    t.setOrigin(bt(p));
    rigid->setWorldTransform(t);
    motion->setWorldTransform(t);
    rigid->setLinearVelocity({0, 0, 0});
    rigid->setAngularVelocity({0, 0, 0});
    rigid->activate(true);
  }
  void turn(Quat q) override {
    btTransform t = rigid->getWorldTransform();
    t.setRotation(bt(q));
    rigid->setWorldTransform(t);
    motion->setWorldTransform(t);
  }
  Vec3 velocity() const override { return from(rigid->getLinearVelocity()); }
  void set_velocity(Vec3 v) override {
    rigid->setLinearVelocity(bt(v));
    rigid->activate(true);
  }
  // Bullet gives its own gravity to bodies without this flag when they are added or the world's
  // gravity changes; the flag keeps a body's pull at what was set here.
  void set_gravity(bool on, Vec3 pull) override {
    auto& r = *rigid;
    r.setFlags(on ? (r.getFlags() & ~BT_DISABLE_WORLD_GRAVITY) : (r.getFlags() | BT_DISABLE_WORLD_GRAVITY));
    r.setGravity(bt(pull));
    r.activate(true);
  }

  // Members are destroyed in reverse order, so the rigid body goes before the motion state and
  // shapes it points to.
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionShape> inner;  // the offset shape inside `shape`
  std::unique_ptr<btDefaultMotionState> motion;
  std::unique_ptr<btRigidBody> rigid;
};

class BulletPhysics final : public Physics {
 public:
  std::unique_ptr<PhysicsBody> make_body(const BodySpec& s, Vec3 k, const Transform& at, void* user) override {
    auto b = std::make_unique<BulletBody>();
    switch (s.shape) {
      case ShapeKind::box:
        // Bullet wants half extents: a side of 2 scaled by 3 gives 3.
        b->shape = std::make_unique<btBoxShape>(btVector3(s.size.x * k.x / 2, s.size.y * k.y / 2, s.size.z * k.z / 2));
        break;
      case ShapeKind::sphere:
        b->shape = std::make_unique<btSphereShape>(s.size.x * k.x / 2);
        break;
      default: {
        const float r = s.size.x * k.x / 2;
        // Bullet's capsule height leaves out the round ends: width 1 and height 3 give radius 0.5
        // and a middle of 2. A height below the width gives a middle of 0, a plain sphere.
        b->shape = std::make_unique<btCapsuleShape>(r, std::max(0.f, s.size.y * k.y - 2 * r));
      }
    }
    if (s.offset.x != 0 || s.offset.y != 0 || s.offset.z != 0) {
      auto compound = std::make_unique<btCompoundShape>();
      btTransform off;
      off.setIdentity();
      off.setOrigin(bt(w3::hadamard(s.offset, k)));
      // The compound only points to its child, so `inner` has to keep that shape alive.
      b->inner = std::move(b->shape);
      compound->addChildShape(off, b->inner.get());
      b->shape = std::move(compound);
    }
    btVector3 inertia(0, 0, 0);
    // Mass 0 makes a static body in Bullet, and its inertia stays zero.
    if (s.mass > 0) b->shape->calculateLocalInertia(s.mass, inertia);
    btTransform t;
    t.setOrigin(bt(at.position));
    t.setRotation(bt(at.rotation));
    b->motion = std::make_unique<btDefaultMotionState>(t);
    btRigidBody::btRigidBodyConstructionInfo info(s.mass, b->motion.get(), b->shape.get(), inertia);
    info.m_restitution = s.restitution;
    info.m_friction = s.friction;
    b->rigid = std::make_unique<btRigidBody>(info);
    b->rigid->setUserPointer(user);
    b->rigid->setActivationState(DISABLE_DEACTIVATION);  // a resting object must still wake on a kick
    return b;
  }
  void set_gravity(Vec3 g) override { world.setGravity(bt(g)); }
  void add(PhysicsBody& b) override { world.addRigidBody(static_cast<BulletBody&>(b).rigid.get()); }
  void remove(PhysicsBody& b) override { world.removeRigidBody(static_cast<BulletBody&>(b).rigid.get()); }
  // With 0 substeps Bullet takes one step of exactly this length and keeps no remainder, so the
  // caller has to pass even steps.
  void step(float seconds) override { world.stepSimulation(seconds, 0); }
  std::vector<std::pair<void*, void*>> contacts(float within) const override {
    std::vector<std::pair<void*, void*>> out;
    for (int k = 0; k < dispatcher.getNumManifolds(); ++k) {
      const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(k);
      bool contact = false;
      // A manifold can exist for bodies that are merely near each other, so a point has to be
      // within the limit; overlapping points have a negative distance and pass too.
      for (int p = 0; p < m->getNumContacts(); ++p) contact = contact || m->getContactPoint(p).getDistance() <= within;
      if (contact) out.emplace_back(m->getBody0()->getUserPointer(), m->getBody1()->getUserPointer());
    }
    return out;
  }
  std::optional<Hit> ray(Vec3 a, Vec3 b) const override {
    const btVector3 from_p = bt(a), to_p = bt(b);
    btCollisionWorld::ClosestRayResultCallback cb(from_p, to_p);
    world.rayTest(from_p, to_p, cb);
    if (!cb.hasHit() || !cb.m_collisionObject) return std::nullopt;
    return Hit{cb.m_collisionObject->getUserPointer(), from(cb.m_hitPointWorld), cb.m_closestHitFraction};
  }

 private:
  // The world uses the four parts above it, so it is declared last and destroyed first.
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
};

}  // namespace

std::unique_ptr<Physics> make_bullet_physics() { return std::make_unique<BulletPhysics>(); }

}  // namespace quillo
