#include "platform/world/world.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "platform/scene/component.h"
#include "platform/scene/scene.h"
#include "platform/scene/view.h"

namespace quillo {

namespace {
constexpr float kDeg = 3.14159265358979f / 180.f;
btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 from(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat from(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }
}  // namespace

Quat Quat::axis_angle(Vec3 axis, float deg) {
  const Vec3 a = w3::normalize(axis);
  const float h = deg * kDeg / 2, s = std::sin(h);
  return {std::cos(h), a.x * s, a.y * s, a.z * s};
}

Quat Quat::euler(Vec3 deg) {
  return axis_angle({0, 1, 0}, deg.y) * axis_angle({1, 0, 0}, deg.x) * axis_angle({0, 0, 1}, deg.z);
}

Quat Quat::operator*(const Quat& o) const {
  return {w * o.w - x * o.x - y * o.y - z * o.z, w * o.x + x * o.w + y * o.z - z * o.y,
          w * o.y - x * o.z + y * o.w + z * o.x, w * o.z + x * o.y - y * o.x + z * o.w};
}

Vec3 Quat::rotate(Vec3 v) const {
  const Vec3 u{x, y, z};
  const Vec3 t = w3::mul(w3::cross(u, v), 2);
  return w3::add(w3::add(v, w3::mul(t, w)), w3::cross(u, t));
}

void Mesh::append(const Mesh& m, const Transform& t) {
  const auto base = static_cast<uint32_t>(positions.size());
  for (size_t k = 0; k < m.positions.size(); ++k) {
    positions.push_back(t.apply(m.positions[k]));
    colors.push_back(k < m.colors.size() ? m.colors[k] : Color{});
  }
  for (uint32_t i : m.indices) indices.push_back(base + i);
}

float WorldCamera::focal() const { return screen.y / 2 / std::tan(fov * kDeg / 2); }

Vec3 WorldCamera::to_camera(Vec3 p) const { return rotation.conjugate().rotate(w3::sub(p, position)); }

Vec3 WorldCamera::world_to_screen(Vec3 p) const {
  const Vec3 c = to_camera(p);
  const float f = focal();
  if (std::fabs(c.z) < 1e-6f) return {screen.x / 2, screen.y / 2, c.z};
  return {screen.x / 2 + c.x / c.z * f, screen.y / 2 + c.y / c.z * f, c.z};
}

Vec3 WorldCamera::screen_to_world(Vec3 s) const {
  const float f = focal();
  const Vec3 c{(s.x - screen.x / 2) * s.z / f, (s.y - screen.y / 2) * s.z / f, s.z};
  return w3::add(position, rotation.rotate(c));
}

Ray WorldCamera::screen_ray(Vec2 at) const {
  const float f = focal();
  const Vec3 d = w3::normalize({(at.x - screen.x / 2) / f, (at.y - screen.y / 2) / f, 1});
  return {position, rotation.rotate(d)};
}

// ---- bodies

struct WorldObject::Body {
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionShape> inner;  // the offset shape inside `shape`
  std::unique_ptr<btDefaultMotionState> motion;
  std::unique_ptr<btRigidBody> rigid;
  bool gravity = true;
  float mass = 0;
};

struct World::Physics {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
};

const std::string& WorldObject::name() const { return host_->name; }
bool WorldObject::visible() const { return host_->active_in_hierarchy(); }
void WorldObject::set_visible(bool v) { host_->set_active(v); }

void WorldObject::set_position(Vec3 p) {
  transform.position = p;
  if (body_) {
    btTransform t = body_->rigid->getWorldTransform();
    t.setOrigin(bt(p));
    body_->rigid->setWorldTransform(t);
    body_->motion->setWorldTransform(t);
    body_->rigid->setLinearVelocity({0, 0, 0});
    body_->rigid->setAngularVelocity({0, 0, 0});
    body_->rigid->activate(true);
  }
}

void WorldObject::set_rotation(Quat q) {
  transform.rotation = q;
  if (body_) {
    btTransform t = body_->rigid->getWorldTransform();
    t.setRotation(bt(q));
    body_->rigid->setWorldTransform(t);
    body_->motion->setWorldTransform(t);
  }
}

Vec3 WorldObject::velocity() const { return body_ ? from(body_->rigid->getLinearVelocity()) : Vec3{}; }

void WorldObject::set_velocity(Vec3 v) {
  if (!body_ || body_->mass <= 0) return;
  body_->rigid->setLinearVelocity(bt(v));
  body_->rigid->activate(true);
}

void WorldObject::accelerate(Vec3 a, float step) { set_velocity(w3::add(velocity(), w3::mul(a, step))); }

bool WorldObject::gravity() const { return body_ ? body_->gravity : false; }

void WorldObject::set_gravity(bool on) {
  if (!body_) return;
  body_->gravity = on;
  if (body) body->gravity = on;
  auto& r = *body_->rigid;
  r.setFlags(on ? (r.getFlags() & ~BT_DISABLE_WORLD_GRAVITY) : (r.getFlags() | BT_DISABLE_WORLD_GRAVITY));
  r.setGravity(on && world_ ? bt(world_->gravity) : btVector3(0, 0, 0));
  r.activate(true);
}

// ---- world

World::World(Scene& scene) : scene_(scene), physics_(std::make_unique<Physics>()) {
  physics_->world.setGravity(bt(gravity));
}

World::~World() {
  for (auto& o : objects_)
    if (o->body_ && o->in_physics_) physics_->world.removeRigidBody(o->body_->rigid.get());
}

View& World::root() {
  if (!root_) {
    auto v = std::make_unique<View>("World");
    root_ = scene_.add_root(std::move(v));
  }
  return *root_;
}

WorldObject& World::add(const std::string& name, View* parent) {
  View& p = parent ? *parent : root();
  View* host = p.add_child(std::make_unique<View>(name));
  auto o = std::make_unique<WorldObject>();
  o->world_ = this;
  o->host_ = host;
  WorldObject& ref = *o;
  by_host_[host] = &ref;
  objects_.push_back(std::move(o));
  return ref;
}

WorldObject& World::copy(const WorldObject& of, const std::string& name) {
  WorldObject& o = add(name);
  o.transform = of.transform;
  o.mesh = of.mesh;
  o.body = of.body;
  o.floor = of.floor;
  if (of.host_->animator) o.host_->animator = of.host_->animator;
  sync_body(o);
  return o;
}

View* World::draw_after_view() const { return draw_after.empty() ? nullptr : scene_.find(draw_after); }

WorldObject* World::find(const std::string& name) const {
  for (auto& o : objects_)
    if (o->name() == name) return o.get();
  return nullptr;
}

WorldObject* World::object_of(const View* host) const {
  auto it = by_host_.find(host);
  return it == by_host_.end() ? nullptr : it->second;
}

void World::forget(const std::vector<View*>& hosts) {
  for (View* h : hosts) {
    auto it = by_host_.find(h);
    if (it == by_host_.end()) continue;
    WorldObject* o = it->second;
    if (o->body_ && o->in_physics_) physics_->world.removeRigidBody(o->body_->rigid.get());
    o->in_physics_ = false;
    std::erase_if(touching_, [&](const auto& p) { return p.first == o || p.second == o; });
    if (pressed_ == o) pressed_ = nullptr;
    by_host_.erase(it);
    std::erase_if(objects_, [&](const auto& x) { return x.get() == o; });
  }
  if (root_ && std::find(hosts.begin(), hosts.end(), root_) != hosts.end()) root_ = nullptr;
}

void World::sync_body(WorldObject& o) {
  if (o.body && o.body->shape != ShapeKind::none && !o.body_) {
    auto b = std::make_unique<WorldObject::Body>();
    const BodySpec& s = *o.body;
    const Vec3 k = o.transform.scale;
    switch (s.shape) {
      case ShapeKind::box:
        b->shape = std::make_unique<btBoxShape>(btVector3(s.size.x * k.x / 2, s.size.y * k.y / 2, s.size.z * k.z / 2));
        break;
      case ShapeKind::sphere:
        b->shape = std::make_unique<btSphereShape>(s.size.x * k.x / 2);
        break;
      default: {
        const float r = s.size.x * k.x / 2;
        b->shape = std::make_unique<btCapsuleShape>(r, std::max(0.f, s.size.y * k.y - 2 * r));
      }
    }
    if (s.offset.x != 0 || s.offset.y != 0 || s.offset.z != 0) {
      auto compound = std::make_unique<btCompoundShape>();
      btTransform at;
      at.setIdentity();
      at.setOrigin(bt(w3::hadamard(s.offset, k)));
      b->inner = std::move(b->shape);
      compound->addChildShape(at, b->inner.get());
      b->shape = std::move(compound);
    }
    btVector3 inertia(0, 0, 0);
    if (s.mass > 0) b->shape->calculateLocalInertia(s.mass, inertia);
    btTransform t;
    t.setOrigin(bt(o.transform.position));
    t.setRotation(bt(o.transform.rotation));
    b->motion = std::make_unique<btDefaultMotionState>(t);
    btRigidBody::btRigidBodyConstructionInfo info(s.mass, b->motion.get(), b->shape.get(), inertia);
    info.m_restitution = s.restitution;
    info.m_friction = s.friction;
    b->rigid = std::make_unique<btRigidBody>(info);
    b->rigid->setUserPointer(&o);
    b->rigid->setActivationState(DISABLE_DEACTIVATION);  // a resting object must still wake on a kick
    b->mass = s.mass;
    o.body_ = std::move(b);
    o.set_gravity(s.gravity);
  }
  const bool want = o.body_ && o.visible();
  if (want != o.in_physics_) {
    if (want) {
      physics_->world.addRigidBody(o.body_->rigid.get());
      o.set_gravity(o.body_->gravity);  // adding a body resets its gravity to the world's
    } else {
      physics_->world.removeRigidBody(o.body_->rigid.get());
    }
    o.in_physics_ = want;
  }
}

template <class F>
void World::each_listener(const WorldObject* on, const char* notice, F&& fn) {
  // Copy: a handler may add objects or components.
  std::vector<Component*> list;
  for (auto& c : scene_.components())
    if (c->enabled() && c->view() && c->view()->active_in_hierarchy() && (!on || c->view() == &on->host()))
      list.push_back(c.get());
  for (Component* c : list)
    if (auto* l = dynamic_cast<WorldListener*>(c)) guarded(*c, notice, [&] { fn(*l); });
}

void World::advance(float dt) {
  if (!(dt > 0)) return;
  accumulator_ = std::min(accumulator_ + dt, kStep * kMaxStepsPerFrame);
  while (accumulator_ >= kStep * 0.9999f) {
    accumulator_ -= kStep;
    step_once();
  }
}

void World::step_once() {
  ++steps_;
  physics_->world.setGravity(bt(gravity));
  for (auto& o : objects_) sync_body(*o);
  each_listener(nullptr, "FixedUpdate", [](WorldListener& l) { l.FixedUpdate(kStep); });
  physics_->world.stepSimulation(kStep, 0);
  for (auto& o : objects_) {
    if (!o->body_ || !o->in_physics_ || o->body_->mass <= 0) continue;
    const btTransform& t = o->body_->rigid->getWorldTransform();
    o->transform.position = from(t.getOrigin());
    o->transform.rotation = from(t.getRotation());
  }
  // Pairs that started touching in this step.
  std::set<std::pair<const WorldObject*, const WorldObject*>> now;
  auto& d = physics_->dispatcher;
  for (int k = 0; k < d.getNumManifolds(); ++k) {
    btPersistentManifold* m = d.getManifoldByIndexInternal(k);
    bool contact = false;
    for (int p = 0; p < m->getNumContacts(); ++p) contact = contact || m->getContactPoint(p).getDistance() <= 0.001f;
    if (!contact) continue;
    auto* a = static_cast<const WorldObject*>(m->getBody0()->getUserPointer());
    auto* b = static_cast<const WorldObject*>(m->getBody1()->getUserPointer());
    if (a && b) now.insert(a < b ? std::make_pair(a, b) : std::make_pair(b, a));
  }
  std::vector<std::pair<const WorldObject*, const WorldObject*>> fresh;
  for (auto& p : now)
    if (!touching_.count(p)) fresh.push_back(p);
  touching_ = std::move(now);
  for (auto& [a, b] : fresh) {
    auto* wa = const_cast<WorldObject*>(a);
    auto* wb = const_cast<WorldObject*>(b);
    each_listener(wa, "OnCollisionEnter", [&](WorldListener& l) { l.OnCollisionEnter(*wb); });
    each_listener(wb, "OnCollisionEnter", [&](WorldListener& l) { l.OnCollisionEnter(*wa); });
  }
}

std::optional<RayHit> World::raycast(const Ray& r, float max_distance) const {
  for (auto& o : objects_) const_cast<World*>(this)->sync_body(*o);
  const btVector3 from_p = bt(r.origin), to_p = bt(r.at(max_distance));
  btCollisionWorld::ClosestRayResultCallback cb(from_p, to_p);
  physics_->world.rayTest(from_p, to_p, cb);
  if (!cb.hasHit() || !cb.m_collisionObject) return std::nullopt;
  RayHit h;
  h.object = static_cast<WorldObject*>(cb.m_collisionObject->getUserPointer());
  h.point = from(cb.m_hitPointWorld);
  h.distance = cb.m_closestHitFraction * max_distance;
  return h;
}

void World::pointer_down(Vec2 at) {
  pointer_ = at;
  pressed_ = nullptr;
  auto hit = raycast(camera.screen_ray(at), 1000.f);
  if (!hit || !hit->object) return;
  pressed_ = hit->object;
  each_listener(pressed_, "OnPointerDown", [&](WorldListener& l) { l.OnPointerDown(at); });
}

void World::pointer_move(Vec2 at) {
  pointer_ = at;
  if (pressed_) each_listener(pressed_, "OnPointerDrag", [&](WorldListener& l) { l.OnPointerDrag(at); });
}

void World::pointer_up(Vec2 at) {
  pointer_ = at;
  WorldObject* p = pressed_;
  pressed_ = nullptr;
  if (p) each_listener(p, "OnPointerUp", [&](WorldListener& l) { l.OnPointerUp(at); });
}

}  // namespace quillo
