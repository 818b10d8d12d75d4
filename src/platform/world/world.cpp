/*
 * Keeps 3D objects, each hosted by a scene view, in step with a physics world, and holds the
 * rotation and camera maths they need. advance cuts frame time into fixed steps; a step brings
 * bodies up to date, runs listeners, moves the physics, copies poses back and reports new
 * contacts. Pointer events pick an object by ray and stay with it until release. Objects are found
 * by raw pointer in several places, so forget has to clear them all.
 */
#include "platform/world/world.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/component.h"
#include "platform/scene/scene.h"
#include "platform/scene/view.h"
#include "platform/world/physics.h"

namespace quillo {

namespace {
constexpr float kDeg = 3.14159265358979f / 180.f;

// What a world without physics has: bodies that keep what they are given.
class StillBody final : public PhysicsBody {
 public:
  explicit StillBody(const Transform& t) : position_(t.position), rotation_(t.rotation) {}
  Vec3 position() const override { return position_; }
  Quat rotation() const override { return rotation_; }
  void place(Vec3 p) override { position_ = p, velocity_ = {}; }
  void turn(Quat q) override { rotation_ = q; }
  Vec3 velocity() const override { return velocity_; }
  void set_velocity(Vec3 v) override { velocity_ = v; }
  void set_gravity(bool, Vec3) override {}

 private:
  Vec3 position_, velocity_;
  Quat rotation_;
};

class StillPhysics final : public Physics {
 public:
  std::unique_ptr<PhysicsBody> make_body(const BodySpec&, Vec3, const Transform& at, void*) override {
    return std::make_unique<StillBody>(at);
  }
  void set_gravity(Vec3) override {}
  void add(PhysicsBody&) override {}
  void remove(PhysicsBody&) override {}
  void step(float) override {}
  std::vector<std::pair<void*, void*>> contacts(float) const override { return {}; }
  std::optional<Hit> ray(Vec3, Vec3) const override { return std::nullopt; }
};

// A static inside a function is made on first use, so a maker can be set at any point of start-up.
PhysicsMaker& physics_maker() {
  static PhysicsMaker make;
  return make;
}
}  // namespace

void set_physics_maker(PhysicsMaker make) { physics_maker() = std::move(make); }

std::unique_ptr<Physics> make_physics() {
  // No maker, or one that returns null, both end in still bodies. A world asks once, when it is
  // made, so a later maker does not change it.
  std::unique_ptr<Physics> p = physics_maker() ? physics_maker()() : nullptr;
  return p ? std::move(p) : std::make_unique<StillPhysics>();
}

// The quaternion holds half the angle: 90 degrees about y gives about (0.707, 0, 0.707, 0).
Quat Quat::axis_angle(Vec3 axis, float deg) {
  const Vec3 a = w3::normalize(axis);
  const float h = deg * kDeg / 2, s = std::sin(h);
  return {std::cos(h), a.x * s, a.y * s, a.z * s};
}

// The right-hand factor acts first, so a point is turned about z, then x, then y.
Quat Quat::euler(Vec3 deg) {
  return axis_angle({0, 1, 0}, deg.y) * axis_angle({1, 0, 0}, deg.x) * axis_angle({0, 0, 1}, deg.z);
}

Quat Quat::operator*(const Quat& o) const {
  return {w * o.w - x * o.x - y * o.y - z * o.z, w * o.x + x * o.w + y * o.z - z * o.y,
          w * o.y - x * o.z + y * o.w + z * o.x, w * o.z + x * o.y - y * o.x + z * o.w};
}

// A shorter form of q * v * conjugate(q), equal to it only for a unit quaternion.
Vec3 Quat::rotate(Vec3 v) const {
  const Vec3 u{x, y, z};
  const Vec3 t = w3::mul(w3::cross(u, v), 2);
  return w3::add(w3::add(v, w3::mul(t, w)), w3::cross(u, t));
}

void Mesh::append(const Mesh& m, const Transform& t) {
  // Taken before anything is added, so the new indices can be shifted past the old points: with 8
  // points already there, index 3 becomes 11.
  const auto base = static_cast<uint32_t>(positions.size());
  for (size_t k = 0; k < m.positions.size(); ++k) {
    positions.push_back(t.apply(m.positions[k]));
    // Missing colours are filled in so that both lists stay equally long.
    colors.push_back(k < m.colors.size() ? m.colors[k] : Color{});
  }
  for (uint32_t i : m.indices) indices.push_back(base + i);
}

// The depth at which one world unit covers one screen unit: a height of 1000 with a 90 degree view
// gives 500.
float WorldCamera::focal() const { return screen.y / 2 / std::tan(fov * kDeg / 2); }

Vec3 WorldCamera::to_camera(Vec3 p) const { return rotation.conjugate().rotate(w3::sub(p, position)); }

// The z returned is the depth before the camera, negative behind it, and screen_to_world needs it
// to find the point again. With focal 500, a point 1 to the right at depth 5 lands 100 right of
// the centre.
Vec3 WorldCamera::world_to_screen(Vec3 p) const {
  const Vec3 c = to_camera(p);
  const float f = focal();
  // At almost no depth the division would blow up, so the centre stands in.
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
  std::unique_ptr<PhysicsBody> rigid;
  // Remembered here because adding a body to the physics resets its pull; sync_body sets it again
  // from this.
  bool gravity = true;
  float mass = 0;
};

const std::string& WorldObject::name() const { return host_->name; }
bool WorldObject::visible() const { return host_->active_in_hierarchy(); }
void WorldObject::set_visible(bool v) { host_->set_active(v); }

// With a body this also stops it, as place clears its velocity; set_rotation leaves the velocity
// alone.
void WorldObject::set_position(Vec3 p) {
  transform.position = p;
  if (body_) body_->rigid->place(p);
}

void WorldObject::set_rotation(Quat q) {
  transform.rotation = q;
  if (body_) body_->rigid->turn(q);
}

Vec3 WorldObject::velocity() const { return body_ ? body_->rigid->velocity() : Vec3{}; }

void WorldObject::set_velocity(Vec3 v) {
  // Bodies without mass do not move, so a velocity for them is ignored, and accelerate with it.
  if (!body_ || body_->mass <= 0) return;
  body_->rigid->set_velocity(v);
}

void WorldObject::accelerate(Vec3 a, float step) { set_velocity(w3::add(velocity(), w3::mul(a, step))); }

bool WorldObject::gravity() const { return body_ ? body_->gravity : false; }

void WorldObject::set_gravity(bool on) {
  if (!body_) return;
  body_->gravity = on;
  // The spec is changed too, so a copy made later starts with the present setting.
  if (body) body->gravity = on;
  body_->rigid->set_gravity(on, on && world_ ? world_->gravity : Vec3{0, 0, 0});
}

// ---- world

World::World(Scene& scene) : scene_(scene), physics_(make_physics()) { physics_->set_gravity(gravity); }

World::~World() {
  // The physics still points to these bodies, so they are taken out before the objects that own
  // them go.
  for (auto& o : objects_)
    if (o->body_ && o->in_physics_) physics_->remove(*o->body_->rigid);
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

// The copy goes under the world's root, whatever parent the source has, and starts without the
// source's velocity. Its body is made at once instead of at the next step.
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

// Names may repeat; the object added first is the one found.
WorldObject* World::find(const std::string& name) const {
  for (auto& o : objects_)
    if (o->name() == name) return o.get();
  return nullptr;
}

WorldObject* World::object_of(const View* host) const {
  auto it = by_host_.find(host);
  return it == by_host_.end() ? nullptr : it->second;
}

// Drops the objects of these views. The body leaves the physics and the contact and press records
// are cleared while the object still exists; it is erased last. Views without an object are
// skipped.
void World::forget(const std::vector<View*>& hosts) {
  for (View* h : hosts) {
    auto it = by_host_.find(h);
    if (it == by_host_.end()) continue;
    WorldObject* o = it->second;
    if (o->body_ && o->in_physics_) physics_->remove(*o->body_->rigid);
    o->in_physics_ = false;
    std::erase_if(touching_, [&](const auto& p) { return p.first == o || p.second == o; });
    if (pressed_ == o) pressed_ = nullptr;
    by_host_.erase(it);
    std::erase_if(objects_, [&](const auto& x) { return x.get() == o; });
  }
  // With the pointer cleared, the next call to root() makes a new one.
  if (root_ && std::find(hosts.begin(), hosts.end(), root_) != hosts.end()) root_ = nullptr;
}

// Makes the body when a spec first appears, then keeps it in the physics just while the object is
// visible. Calling it again changes nothing. An existing body is not rebuilt, so a later change of
// scale or shape does not reach it.
void World::sync_body(WorldObject& o) {
  if (o.body && o.body->shape != ShapeKind::none && !o.body_) {
    auto b = std::make_unique<WorldObject::Body>();
    const BodySpec& s = *o.body;
    b->rigid = physics_->make_body(s, o.transform.scale, o.transform, &o);
    b->mass = s.mass;
    o.body_ = std::move(b);
    o.set_gravity(s.gravity);
  }
  const bool want = o.body_ && o.visible();
  if (want != o.in_physics_) {
    if (want) {
      physics_->add(*o.body_->rigid);
      o.set_gravity(o.body_->gravity);  // adding a body resets its gravity to the world's
    } else {
      physics_->remove(*o.body_->rigid);
    }
    o.in_physics_ = want;
  }
}

// Calls `fn` for the enabled listeners on active views: those on one object's view, or on any view
// when `on` is null.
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
  // Written this way round so that a dt that is not a number is turned away as well.
  if (!(dt > 0)) return;
  // The cap drops time after a long frame; otherwise the steps to catch up could make the next
  // frame long too.
  accumulator_ = std::min(accumulator_ + dt, kStep * kMaxStepsPerFrame);
  // The small tolerance lets a step run when rounding leaves the sum just short, as three frames
  // of a third of a step may do.
  while (accumulator_ >= kStep * 0.9999f) {
    accumulator_ -= kStep;
    step_once();
  }
}

void World::step_once() {
  ++steps_;
  physics_->set_gravity(gravity);
  // Comes before the listeners, so FixedUpdate can already set velocities on objects added since
  // the last step.
  for (auto& o : objects_) sync_body(*o);
  each_listener(nullptr, "FixedUpdate", [](WorldListener& l) { l.FixedUpdate(kStep); });
  physics_->step(kStep);
  for (auto& o : objects_) {
    // Objects without mass keep the transform they were given; the physics never moves them.
    if (!o->body_ || !o->in_physics_ || o->body_->mass <= 0) continue;
    o->transform.position = o->body_->rigid->position();
    o->transform.rotation = o->body_->rigid->rotation();
  }
  // Pairs that started touching in this step.
  std::set<std::pair<const WorldObject*, const WorldObject*>> now;
  for (const auto& [ua, ub] : physics_->contacts(0.001f)) {
    auto* a = static_cast<const WorldObject*>(ua);
    auto* b = static_cast<const WorldObject*>(ub);
    // Ordering by address makes (a, b) and (b, a) one entry, and the set drops repeats from
    // several contact areas.
    if (a && b) now.insert(a < b ? std::make_pair(a, b) : std::make_pair(b, a));
  }
  std::vector<std::pair<const WorldObject*, const WorldObject*>> fresh;
  for (auto& p : now)
    if (!touching_.count(p)) fresh.push_back(p);
  // Stored before the handlers run. A pair is told once, to both sides, and again only after a
  // step in which it did not touch.
  touching_ = std::move(now);
  for (auto& [a, b] : fresh) {
    auto* wa = const_cast<WorldObject*>(a);
    auto* wb = const_cast<WorldObject*>(b);
    each_listener(wa, "OnCollisionEnter", [&](WorldListener& l) { l.OnCollisionEnter(*wb); });
    each_listener(wb, "OnCollisionEnter", [&](WorldListener& l) { l.OnCollisionEnter(*wa); });
  }
}

std::optional<RayHit> World::raycast(const Ray& r, float max_distance) const {
  // Bodies are brought up to date first, so an object shown or added since the last step can be
  // hit and a hidden one cannot.
  for (auto& o : objects_) const_cast<World*>(this)->sync_body(*o);
  const auto hit = physics_->ray(r.origin, r.at(max_distance));
  if (!hit) return std::nullopt;
  RayHit h;
  h.object = static_cast<WorldObject*>(hit->user);
  h.point = hit->point;
  // A hit at fraction 0.25 with a reach of 1000 is 250 away, given a ray direction of length 1, as
  // screen_ray makes it.
  h.distance = hit->fraction * max_distance;
  return h;
}

void World::pointer_down(Vec2 at) {
  pointer_ = at;
  pressed_ = nullptr;
  auto hit = raycast(camera.screen_ray(at), 1000.f);
  if (!hit || !hit->object) return;
  // Moves and the release go to this object even if the pointer leaves it; after a miss they reach
  // no listener.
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
  // Cleared before the handlers run, so the press is already over for whatever they call.
  pressed_ = nullptr;
  if (p) each_listener(p, "OnPointerUp", [&](WorldListener& l) { l.OnPointerUp(at); });
}

}  // namespace quillo
