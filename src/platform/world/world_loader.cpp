/*
 * Turns the "world" JSON of a scene into camera, gravity and draw order settings on the scene's
 * World, plus a tree of objects hosted by views. load_world handles the top-level keys and passes
 * each entry of "objects" to one Loader, which recurses through "children". Small readers convert
 * each value and carry its path along, so an error can name the exact spot, such as
 * ".objects[2].body.mass" after the caller's prefix. Loading stops at the first bad value by
 * throwing, and what was applied before it stays applied.
 */
#include "platform/world/world_loader.h"

#include <cmath>
#include <stdexcept>

#include "platform/scene/scene.h"
#include "platform/world/mesh.h"
#include "platform/world/world.h"

namespace quillo {

namespace {
using nlohmann::json;
// Counts nested children as well as top-level objects, so it also bounds how deep Loader::object
// can recurse.
constexpr size_t kMaxObjects = 2000;

[[noreturn]] void fail(const std::string& path, const std::string& what) { throw std::runtime_error(path + ": " + what); }

// The finite check after the conversion catches values too large for a float, which turn into
// infinity.
float number(const json& j, const std::string& p) {
  if (!j.is_number()) fail(p, "expected a number");
  const float f = j.get<float>();
  if (!std::isfinite(f)) fail(p, "expected a finite number");
  return f;
}

// A single number fills all three axes: 2 gives {2, 2, 2}, handy for a uniform scale.
Vec3 vec3(const json& j, const std::string& p) {
  if (j.is_number()) {
    const float f = number(j, p);
    return {f, f, f};
  }
  if (!j.is_array() || j.size() != 3) fail(p, "expected [x, y, z]");
  return {number(j[0], p + "[0]"), number(j[1], p + "[1]"), number(j[2], p + "[2]")};
}

Color color(const json& j, const std::string& p) {
  if (!j.is_string()) fail(p, "expected a colour \"#RRGGBB\"");
  const std::string s = j.get<std::string>();
  // Length and digits are settled here, so the std::stoul calls below cannot throw an error that
  // lacks the path.
  if ((s.size() != 7 && s.size() != 9) || s[0] != '#' || s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
    fail(p, "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
  // For "#1E7D4680" the colour is 1E7D46 and the last pair, 80, gives alpha 128; without that pair
  // alpha is 255.
  const auto v = static_cast<uint32_t>(std::stoul(s.substr(1, 6), nullptr, 16));
  const auto a = s.size() == 9 ? static_cast<uint8_t>(std::stoul(s.substr(7, 2), nullptr, 16)) : uint8_t{255};
  return Color::hex(v, a);
}

// Rejects misspelt keys instead of ignoring them. Keys starting with '_' pass unread, which leaves
// room for notes in the document.
void check_keys(const json& j, const std::string& p, std::initializer_list<const char*> keys) {
  if (!j.is_object()) fail(p, "expected an object");
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!it.key().empty() && it.key()[0] == '_') continue;
    bool ok = false;
    for (const char* k : keys) ok = ok || it.key() == k;
    if (!ok) fail(p + "." + it.key(), "unknown key");
  }
}

// A value that is not a string matches none of the three names and fails with the same message.
ShapeKind shape(const json& j, const std::string& p) {
  const std::string s = j.is_string() ? j.get<std::string>() : std::string();
  if (s == "box") return ShapeKind::box;
  if (s == "sphere") return ShapeKind::sphere;
  if (s == "capsule") return ShapeKind::capsule;
  fail(p, "expected \"box\", \"sphere\" or \"capsule\"");
}

struct Loader {
  Scene& scene;
  World& world;
  const std::function<void(View&, const json&, const std::string&)>& view_keys;
  size_t count = 0;

  void object(const json& j, const std::string& p, View* parent) {
    check_keys(j, p, {"name", "active", "position", "rotation", "scale", "mesh", "body", "animator", "children", "floor"});
    if (++count > kMaxObjects) fail(p, "too many world objects");
    if (!j.contains("name") || !j.at("name").is_string() || j.at("name").get<std::string>().empty() ||
        j.at("name").get<std::string>().find('/') != std::string::npos)
      fail(p + ".name", "expected a name without '/'");
    // The reference stays good while children are added below: World keeps its objects behind
    // unique_ptr, so growing the list does not move them.
    WorldObject& o = world.add(j.at("name").get<std::string>(), parent);
    if (j.contains("position")) o.transform.position = vec3(j.at("position"), p + ".position");
    if (j.contains("rotation")) o.transform.rotation = Quat::euler(vec3(j.at("rotation"), p + ".rotation"));
    if (j.contains("scale")) o.transform.scale = vec3(j.at("scale"), p + ".scale");
    if (j.contains("floor")) {
      if (!j.at("floor").is_boolean()) fail(p + ".floor", "expected true or false");
      o.floor = j.at("floor").get<bool>();
    }
    if (j.contains("mesh")) {
      const json& m = j.at("mesh");
      const std::string mp = p + ".mesh";
      check_keys(m, mp, {"kind", "size", "color", "piece"});
      if (!m.contains("kind") || !m.at("kind").is_string()) fail(mp + ".kind", "expected a model kind");
      const Vec3 size = m.contains("size") ? vec3(m.at("size"), mp + ".size") : Vec3{1, 1, 1};
      const Color c = m.contains("color") ? color(m.at("color"), mp + ".color") : Color{};
      // -1 marks an absent key, so by_name can tell "no piece" from piece 0.
      int piece = -1;
      if (m.contains("piece")) {
        if (!m.at("piece").is_number_integer()) fail(mp + ".piece", "expected a piece kind 0-5");
        piece = m.at("piece").get<int>();
      }
      if (!mesh::by_name(m.at("kind").get<std::string>(), size, c, piece, o.mesh))
        fail(mp + ".kind", "expected box, sphere, capsule, chess (with piece 0-5), kessa, ball, star or checkerboard");
    }
    if (j.contains("body")) {
      const json& b = j.at("body");
      const std::string bp = p + ".body";
      check_keys(b, bp, {"shape", "size", "offset", "mass", "gravity", "restitution", "friction"});
      BodySpec s;
      if (!b.contains("shape")) fail(bp + ".shape", "expected a shape");
      s.shape = shape(b.at("shape"), bp + ".shape");
      if (b.contains("size")) s.size = vec3(b.at("size"), bp + ".size");
      if (b.contains("offset")) s.offset = vec3(b.at("offset"), bp + ".offset");
      if (b.contains("mass")) s.mass = number(b.at("mass"), bp + ".mass");
      if (s.mass < 0) fail(bp + ".mass", "expected 0 or more");
      // All three extents are checked whatever the shape, so a sphere given as [1, 0, 0] fails
      // although only x is its diameter.
      if (s.size.x <= 0 || s.size.y <= 0 || s.size.z <= 0) fail(bp + ".size", "expected sizes above 0");
      if (b.contains("gravity")) {
        if (!b.at("gravity").is_boolean()) fail(bp + ".gravity", "expected true or false");
        s.gravity = b.at("gravity").get<bool>();
      }
      if (b.contains("restitution")) s.restitution = number(b.at("restitution"), bp + ".restitution");
      if (b.contains("friction")) s.friction = number(b.at("friction"), bp + ".friction");
      // Set only once every body key has passed, so the object never holds a half-read body.
      o.body = s;
    }
    // Only these two keys are handed on, since the object's other keys are dealt with here.
    json keys = json::object();
    for (const char* k : {"active", "animator"})
      if (j.contains(k)) keys[k] = j.at(k);
    if (!keys.empty()) view_keys(o.host(), keys, p);
    // Children hang under this object's host view, so they follow its active state. Their
    // transforms are not combined with the parent's when drawn: a child's position is in world
    // units.
    if (j.contains("children")) {
      if (!j.at("children").is_array()) fail(p + ".children", "expected an array of world objects");
      for (size_t k = 0; k < j.at("children").size(); ++k)
        object(j.at("children")[k], p + ".children[" + std::to_string(k) + "]", &o.host());
    }
  }
};
}  // namespace

// Keys left out keep the value the World already has.
void load_world(Scene& scene, const json& w, const std::string& p,
                const std::function<void(View&, const json&, const std::string&)>& view_keys) {
  check_keys(w, p, {"camera", "gravity", "objects", "draw_after"});
  World& world = scene.world();
  world.root();
  if (w.contains("camera")) {
    const json& c = w.at("camera");
    check_keys(c, p + ".camera", {"position", "rotation", "fov"});
    if (c.contains("position")) world.camera.position = vec3(c.at("position"), p + ".camera.position");
    if (c.contains("rotation")) world.camera.rotation = Quat::euler(vec3(c.at("rotation"), p + ".camera.rotation"));
    if (c.contains("fov")) {
      world.camera.fov = number(c.at("fov"), p + ".camera.fov");
      // Near 0 or 180 degrees a perspective view has no usable focal length.
      if (world.camera.fov < 1 || world.camera.fov > 170) fail(p + ".camera.fov", "expected 1 to 170 degrees");
    }
  }
  if (w.contains("draw_after")) {
    if (!w.at("draw_after").is_string()) fail(p + ".draw_after", "expected a view path");
    // Stored without a lookup here; World::draw_after_view resolves it.
    world.draw_after = w.at("draw_after").get<std::string>();
  }
  // Needs the full [0, -9.81, 0] form to pull straight down, as a lone -9.81 would pull along all
  // three axes.
  if (w.contains("gravity")) world.gravity = vec3(w.at("gravity"), p + ".gravity");
  if (w.contains("objects")) {
    if (!w.at("objects").is_array()) fail(p + ".objects", "expected an array of world objects");
    // One Loader serves the whole list so that its count spans every object; a null parent places
    // top-level objects under the World root.
    Loader l{scene, world, view_keys};
    for (size_t k = 0; k < w.at("objects").size(); ++k) l.object(w.at("objects")[k], p + ".objects[" + std::to_string(k) + "]", nullptr);
  }
}

}  // namespace quillo
