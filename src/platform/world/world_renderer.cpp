#include "platform/world/world_renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/render/sdl_renderer.h"
#include "platform/scene/view.h"

namespace quillo {

namespace {
constexpr float kPi = 3.14159265358979f;
}  // namespace

// The host's animator effects, as the 2D tree plays them: pulse grows, bounce hops, shake
// sways, spin turns about y. Drawing only: the body stays where physics puts it.
Transform animated(const WorldObject& o) {
  Transform t = o.transform;
  const View& host = o.host();
  if (!host.animator) return t;
  const AnimatorFacet& an = *host.animator;
  auto apply = [&](const std::string& name, float time, bool once) {
    if (name == "pulse") {
      const float k = 1 + 0.08f * (1 - std::cos(2 * kPi * time));
      t.scale = w3::mul(t.scale, k);
    } else if (name == "bounce") {
      t.position.y += 0.6f * std::fabs(std::sin(kPi * time)) * t.scale.y;
    } else if (name == "shake") {
      t.position.x += 0.15f * std::sin(2 * kPi * 5 * time) * (once ? 1 - time : 1.f);
    } else if (name == "spin") {
      t.rotation = Quat::axis_angle({0, 1, 0}, 360.f * time) * t.rotation;
    }
  };
  for (const auto& [param, name] : an.effects)
    if (an.get_integer(param) != 0) apply(name, an.time, false);
  if (!an.playing_trigger.empty() && an.trigger_time >= 0 && an.trigger_time < kTriggerEffectSeconds) {
    auto it = an.trigger_effects.find(an.playing_trigger);
    if (it != an.trigger_effects.end()) apply(it->second, an.trigger_time / kTriggerEffectSeconds, true);
  }
  return t;
}

std::vector<SDL_Vertex> world_triangles(const World& world, float width, float height) {
  WorldCamera cam = world.camera;
  cam.screen = {width, height};
  const float f = cam.focal();
  struct Tri {
    bool floor;
    float depth;
    SDL_Vertex v[3];
  };
  std::vector<Tri> tris;
  const Vec3 light = w3::normalize(w3::mul(world.light_direction, -1));
  for (const auto& o : world.objects()) {
    if (!o->visible() || o->mesh.indices.empty()) continue;
    const Mesh& m = o->mesh;
    const Transform tr_obj = animated(*o);
    std::vector<Vec3> cp(m.positions.size());
    for (size_t k = 0; k < m.positions.size(); ++k) cp[k] = cam.to_camera(tr_obj.apply(m.positions[k]));
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
      const uint32_t i0 = m.indices[t], i1 = m.indices[t + 1], i2 = m.indices[t + 2];
      if (i0 >= cp.size() || i1 >= cp.size() || i2 >= cp.size()) continue;
      const Vec3 a = cp[i0], b = cp[i1], c = cp[i2];
      // Whole triangles in front of the near plane only: clipping is not worth it for these scenes.
      if (a.z < cam.near_plane || b.z < cam.near_plane || c.z < cam.near_plane) continue;
      // Light in world space; both sides lit so winding does not matter.
      const Vec3 wn = w3::normalize(cam.rotation.rotate(w3::cross(w3::sub(b, a), w3::sub(c, a))));
      const float lambert = std::fabs(w3::dot(wn, light));
      Tri tr;
      tr.floor = o->floor;
      tr.depth = (a.z + b.z + c.z) / 3;
      const Vec3 p[3] = {a, b, c};
      const uint32_t idx[3] = {i0, i1, i2};
      for (int k = 0; k < 3; ++k) {
        const Color col = idx[k] < m.colors.size() ? m.colors[idx[k]] : Color{};
        auto shade = [&](uint8_t ch, uint8_t amb) {
          const float v = ch * (amb / 255.f + (1 - amb / 255.f) * lambert);
          return static_cast<Uint8>(std::clamp(v, 0.f, 255.f));
        };
        tr.v[k].position = {width / 2 + p[k].x / p[k].z * f, height / 2 - p[k].y / p[k].z * f};
        tr.v[k].color = {shade(col.r, world.light_ambient.r), shade(col.g, world.light_ambient.g),
                         shade(col.b, world.light_ambient.b), col.a};
        tr.v[k].tex_coord = {0, 0};
      }
      tris.push_back(tr);
    }
  }
  std::stable_sort(tris.begin(), tris.end(), [](const Tri& x, const Tri& y) {
    if (x.floor != y.floor) return x.floor;
    return x.depth > y.depth;
  });
  std::vector<SDL_Vertex> out;
  out.reserve(tris.size() * 3);
  for (const auto& t : tris) out.insert(out.end(), t.v, t.v + 3);
  return out;
}

void draw_world(SDL_Renderer* renderer, const World& world, float width, float height) {
  if (!renderer) return;
  const auto v = world_triangles(world, width, height);
  if (v.empty()) return;
  // Far to near in runs: opaque triangles are written without blending, several times cheaper
  // for the software renderer; see-through ones are blended. The order stays the same.
  auto opaque = [&](size_t t) { return v[t].color.a == 255 && v[t + 1].color.a == 255 && v[t + 2].color.a == 255; };
  for (size_t run = 0; run < v.size();) {
    const bool solid = opaque(run);
    size_t end = run + 3;
    while (end < v.size() && opaque(end) == solid) end += 3;
    SDL_SetRenderDrawBlendMode(renderer, solid ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer, nullptr, v.data() + run, static_cast<int>(end - run), nullptr, 0);
    run = end;
  }
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  // Drawing after this may write the surface directly: the queued triangles must land first.
  SDL_RenderFlush(renderer);
}

}  // namespace quillo
